// The host-call router: one entry for every call the page makes. It parses
// the envelope strictly (envelope.h), looks the method up in its table and
// runs the handler, then hands the reply text back. Every call settles
// exactly once: with the handler's reply, or with an error reply when the
// envelope is bad, the method unknown, or the handler throws or drops its
// callback.
//
// Order: calls are parsed one at a time in the order Dispatch received them.
// Handlers registered with Order::kArrival then run one at a time in that same
// order (the embedded backend needs its writes applied as sent); kAny
// handlers run on a pool of workers side by side, so a slow file read never
// holds up anything else. kQueued handlers run one at a time in arrival order
// on a lane of their own: a handler that waits there (a large file read
// waiting for room, main.cpp) holds up only the calls of its own kind.
//
// Threads: Dispatch may be called from any thread (the shell calls it on the
// main thread). Parsing and worker handlers run on the router's own threads;
// inline handlers run wherever `post_main` puts them (the GTK shell's main
// loop). The reply callback is called on whichever thread settles the call,
// and the router's copy of it may be destroyed on another of its threads: a
// callback must not be the last owner of anything that has to be released on
// a particular thread.
//
// The router knows nothing of the cloud backend or of GTK: whoever builds it
// fills the table.

#ifndef ORVANTI_MAIN_BRIDGE_ROUTER_H_
#define ORVANTI_MAIN_BRIDGE_ROUTER_H_

#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "bridge/envelope.h"

namespace orvanti::bridge {

// A fixed set of threads running posted tasks; with one thread, strictly in
// the order posted. The destructor runs what is still queued, then joins.
// Non-copyable.
class WorkerPool {
 public:
  explicit WorkerPool(int threads);
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  void Post(std::function<void()> task);

 private:
  void Loop();

  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> tasks_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

// Settles one call. Call it once; later calls are ignored.
using Settle = std::function<void(nlohmann::json reply)>;

class Router {
 public:
  // A reply envelope already in text form (Base64ValueReplyText).
  struct ReplyText {
    std::string text;
  };
  using WorkerResult = std::variant<nlohmann::json, ReplyText>;
  // Runs on a worker thread and returns the reply envelope (ValueReply or
  // ErrorReply with the envelope's id, or its text). May block.
  using WorkerHandler = std::function<WorkerResult(const Envelope&)>;
  // Runs on the main thread (through post_main) and must not block; calls
  // `settle` once, now or later, from any thread.
  using InlineHandler = std::function<void(const Envelope&, Settle settle)>;
  // Puts a task on the main thread's queue. It may drop tasks (destroy them
  // unrun) once the loop has ended: the calls concerned still settle.
  using PostMain = std::function<void(std::function<void()>)>;

  enum class Order {
    kAny,      // side by side with other calls
    kArrival,  // one at a time, in the order the calls arrived
    kQueued,   // one at a time, in arrival order, on a lane of their own
  };

  // `worker_threads` (at least 1) run the kAny handlers.
  Router(int worker_threads, PostMain post_main);
  // Finishes every call already dispatched and every PostInOrder task (each
  // call still settles), then joins the router's threads. Inline handlers
  // already posted to the main thread may run after the router is gone: each
  // task holds its own copy of the handler.
  ~Router();
  Router(const Router&) = delete;
  Router& operator=(const Router&) = delete;

  // Table entries; set up before the first Dispatch. A method name is looked
  // up exactly first, then by the longest matching prefix ("auth."); a prefix
  // never matches the bare prefix itself.
  void AddWorkerMethod(std::string name, WorkerHandler handler, Order order = Order::kAny);
  void AddWorkerPrefix(std::string prefix, WorkerHandler handler, Order order = Order::kAny);
  void AddInlineMethod(std::string name, InlineHandler handler);

  // Handles one call text; `done` receives the reply text exactly once.
  // `page` is handed to the handler as Envelope::page.
  void Dispatch(std::string text, std::function<void(std::string reply_text)> done, uint64_t page = 0);

  // Runs `task` on the Order::kArrival lane, after every kArrival call
  // dispatched before it and before every one dispatched after it. State that
  // only this lane touches (the backend connection) needs no lock. Any thread.
  void PostInOrder(std::function<void()> task);

 private:
  struct Entry {
    WorkerHandler worker;
    InlineHandler inline_handler;
    Order order = Order::kAny;
  };
  const Entry* Find(const std::string& method) const;
  void Run(std::string text, std::function<void(std::string)> done, uint64_t page);

  PostMain post_main_;
  std::map<std::string, Entry, std::less<>> methods_;
  std::map<std::string, Entry, std::less<>> prefixes_;
  // Declared last so they are joined first, while the table still exists;
  // the intake is drained before the lanes it feeds.
  WorkerPool workers_;
  WorkerPool serial_{1};
  WorkerPool queued_{1};
  WorkerPool intake_{1};
};

}  // namespace orvanti::bridge

#endif  // ORVANTI_MAIN_BRIDGE_ROUTER_H_
