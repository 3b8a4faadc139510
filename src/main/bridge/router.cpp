/*
 * Carries a call's text from Dispatch to a handler and brings one reply back. Dispatch queues the
 * text on the one-thread intake, where Run parses it, finds its table entry and posts the work to
 * a lane or, for inline handlers, to post_main_. A shared Settlement travels with the task, so the
 * reply goes out at the first Send or when the last reference drops. Tasks on the lanes point into
 * the handler tables, so the tables must be filled before the first Dispatch and outlive the
 * lanes.
 */
#include "bridge/router.h"

#include <atomic>
#include <exception>
#include <memory>
#include <utility>

namespace orvanti::bridge {

using nlohmann::json;

WorkerPool::WorkerPool(int threads) {
  if (threads < 1) threads = 1;
  for (int i = 0; i < threads; ++i) threads_.emplace_back([this] { Loop(); });
}

WorkerPool::~WorkerPool() {
  {
    // The flag changes under the mutex so that a thread which has just found nothing to do cannot
    // miss both the flag and the notify after it.
    std::lock_guard<std::mutex> lock(mu_);
    stopping_ = true;
  }
  cv_.notify_all();
  for (auto& t : threads_) t.join();
}

void WorkerPool::Post(std::function<void()> task) {
  {
    std::lock_guard<std::mutex> lock(mu_);
    tasks_.push_back(std::move(task));
  }
  cv_.notify_one();
}

void WorkerPool::Loop() {
  for (;;) {
    std::function<void()> task;
    {
      std::unique_lock<std::mutex> lock(mu_);
      cv_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
      if (tasks_.empty()) return;  // stopping and drained
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    // Runs with the mutex released, so other threads can take tasks and the task itself may post
    // more. An exception leaving the task would terminate the process.
    task();
  }
}

namespace {

// Holds the reply callback of one call. The first Send wins; if nothing was
// sent when the last reference goes, the call is settled with an error, so a
// handler that drops its callback cannot leave the page waiting.
class Settlement {
 public:
  Settlement(std::optional<int64_t> id, std::function<void(std::string)> done)
      : id_(id), done_(std::move(done)) {}
  ~Settlement() {
    if (!sent_.exchange(true)) {
      done_(ToText(ErrorReply(id_, "host/internal", "The call ended without an answer.")));
    }
  }
  void Send(const json& reply) {
    if (!sent_.exchange(true)) done_(ToText(reply));
  }
  void SendText(std::string text) {
    if (!sent_.exchange(true)) done_(std::move(text));
  }

 private:
  std::optional<int64_t> id_;
  std::function<void(std::string)> done_;
  std::atomic<bool> sent_{false};
};

}  // namespace

Router::Router(int worker_threads, PostMain post_main)
    : post_main_(std::move(post_main)), workers_(worker_threads < 1 ? 1 : worker_threads) {}

Router::~Router() = default;  // members: intake, then the queued lane, the serial lane, the workers

void Router::AddWorkerMethod(std::string name, WorkerHandler handler, Order order) {
  methods_[std::move(name)] = Entry{std::move(handler), nullptr, order};
}

void Router::AddInlineMethod(std::string name, InlineHandler handler) {
  methods_[std::move(name)] = Entry{nullptr, std::move(handler), Order::kAny};
}

void Router::AddWorkerPrefix(std::string prefix, WorkerHandler handler, Order order) {
  prefixes_[std::move(prefix)] = Entry{std::move(handler), nullptr, order};
}

const Router::Entry* Router::Find(const std::string& method) const {
  if (auto it = methods_.find(method); it != methods_.end()) return &it->second;
  const Entry* best = nullptr;
  size_t best_len = 0;
  for (const auto& [prefix, entry] : prefixes_) {
    // A longer match replaces a shorter one: for "store.listenDoc", "store." matches with 6
    // characters and "store.listen" wins with 12. The strict length test leaves out the bare
    // prefix, and as best_len starts at 0, an empty prefix never matches.
    if (prefix.size() > best_len && method.size() > prefix.size() &&
        method.compare(0, prefix.size(), prefix) == 0) {
      best = &entry;
      best_len = prefix.size();
    }
  }
  return best;
}

void Router::Dispatch(std::string text, std::function<void(std::string)> done, uint64_t page) {
  intake_.Post([this, text = std::move(text), done = std::move(done), page]() mutable {
    Run(std::move(text), std::move(done), page);
  });
}

void Router::PostInOrder(std::function<void()> task) {
  // Goes through the intake first: posted straight to serial_, the task could overtake calls
  // dispatched earlier that still wait to be parsed.
  intake_.Post([this, task = std::move(task)]() mutable { serial_.Post(std::move(task)); });
}

// On the intake thread: parse, then hand the call to its lane.
void Router::Run(std::string text, std::function<void(std::string)> done, uint64_t page) {
  auto parsed = ParseEnvelope(text);
  // The parsed result is used after the text is given up here, so it must not point into it.
  text.clear();
  text.shrink_to_fit();
  if (auto* err = std::get_if<EnvelopeError>(&parsed)) {
    done(ToText(ErrorReply(err->id, err->code, err->message)));
    return;
  }
  auto env = std::make_shared<Envelope>(std::move(std::get<Envelope>(parsed)));
  env->page = page;
  auto settlement = std::make_shared<Settlement>(env->id, std::move(done));
  const Entry* entry = Find(env->method);
  if (entry == nullptr) {
    settlement->Send(ErrorReply(env->id, "host/unknown-method",
                                "There is no host call named \"" + env->method + "\"."));
    return;
  }
  if (entry->worker) {
    // entry can stay a plain pointer because map nodes do not move and the lanes are joined before
    // the tables go. env and settlement are shared because std::function needs a copyable task.
    auto work = [entry, env, settlement] {
      try {
        Router::WorkerResult result = entry->worker(*env);
        if (auto* text = std::get_if<Router::ReplyText>(&result)) {
          settlement->SendText(std::move(text->text));
        } else {
          settlement->Send(std::get<json>(result));
        }
      } catch (const std::exception& e) {
        settlement->Send(ErrorReply(env->id, "host/internal", e.what()));
      } catch (...) {
        settlement->Send(ErrorReply(env->id, "host/internal", "The call failed."));
      }
    };
    WorkerPool& lane = entry->order == Order::kArrival ? serial_ : entry->order == Order::kQueued ? queued_ : workers_;
    lane.Post(std::move(work));
    return;
  }
  // The task carries its own copy of the handler: the main loop may run it
  // after the router is gone (the host drains the loop's queue last).
  post_main_([handler = entry->inline_handler, env, settlement] {
    try {
      handler(*env, [settlement](json reply) { settlement->Send(reply); });
    } catch (const std::exception& e) {
      settlement->Send(ErrorReply(env->id, "host/internal", e.what()));
    } catch (...) {
      settlement->Send(ErrorReply(env->id, "host/internal", "The call failed."));
    }
  });
}

}  // namespace orvanti::bridge
