// The host-call router: one entry for every call the page makes. It parses
// the envelope strictly (envelope.h), looks the method up in its table and
// runs the handler, then hands the reply text back. Every call settles
// exactly once: with the handler's reply, or with an error reply when the
// envelope is bad, the method unknown, or the handler throws or drops its
// callback.
//
// Threads: Dispatch may be called from any thread (the shell calls it on the
// main thread). Parsing and worker handlers run on the WorkerPool; inline
// handlers run wherever `post_main` puts them (the GTK shell's main loop).
// The reply callback is called on whichever thread settles the call.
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
#include <vector>

#include <nlohmann/json.hpp>

#include "bridge/envelope.h"

namespace orvanti::bridge {

// A fixed set of threads running posted tasks in FIFO order. The destructor
// runs what is still queued, then joins. Non-copyable.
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
  // Runs on a worker thread and returns the reply envelope (ValueReply or
  // ErrorReply with the envelope's id). May block.
  using WorkerHandler = std::function<nlohmann::json(const Envelope&)>;
  // Runs on the main thread (through post_main) and must not block; calls
  // `settle` once, now or later, from any thread.
  using InlineHandler = std::function<void(const Envelope&, Settle settle)>;
  // Puts a task on the main thread's queue.
  using PostMain = std::function<void(std::function<void()>)>;

  // `pool` must outlive the router.
  Router(WorkerPool* pool, PostMain post_main);
  Router(const Router&) = delete;
  Router& operator=(const Router&) = delete;

  // Table entries; set up before the first Dispatch. A method name is looked
  // up exactly first, then by the longest matching prefix ("auth.").
  void AddWorkerMethod(std::string name, WorkerHandler handler);
  void AddInlineMethod(std::string name, InlineHandler handler);
  void AddWorkerPrefix(std::string prefix, WorkerHandler handler);

  // Handles one call text; `done` receives the reply text exactly once.
  void Dispatch(std::string text, std::function<void(std::string reply_text)> done) const;

 private:
  struct Entry {
    WorkerHandler worker;
    InlineHandler inline_handler;
  };
  const Entry* Find(const std::string& method) const;
  void Run(std::string text, std::function<void(std::string)> done) const;

  WorkerPool* pool_;
  PostMain post_main_;
  std::map<std::string, Entry, std::less<>> methods_;
  std::map<std::string, Entry, std::less<>> prefixes_;
};

}  // namespace orvanti::bridge

#endif  // ORVANTI_MAIN_BRIDGE_ROUTER_H_
