// Which page load is current, and that page's connection to the embedded
// backend.
//
// Every load of the app's page (a reload, or the reload after the web view's
// process ended) gets a fresh connection with no subscriptions; the previous
// load's subscriptions end first. The connection is owned by the router's
// arrival lane: it is made, replaced, used and destroyed only there, so the
// main thread never waits on the backend's lock (held across SQLite busy
// waits and while the change watcher re-runs subscriptions). A switch is
// queued on that lane at each commit, after every call of the previous page
// already queued and before any call of the new page; a call of an earlier
// page that reaches the lane after the switch is refused with
// host/unavailable, never run on the new connection. Events of a connection
// reach the page only while its load is still the current one.
//
// Threads: the constructor, PageCommitted and page() on the main thread (the
// one `post_main` runs tasks on); Close on any thread. The backend and the
// router must outlive every task this posts: destroy the router (which runs
// its lanes dry) before the backend.

#ifndef ORVANTI_MAIN_PAGE_CONNECTION_LANE_H_
#define ORVANTI_MAIN_PAGE_CONNECTION_LANE_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "bridge/router.h"
#include "cloud/backend.h"

namespace orvanti {

class PageConnectionLane {
 public:
  // Registers the backend's methods on `router` (bridge::AddCloudMethods).
  // `send_event` runs on the main thread with one event text for the page.
  PageConnectionLane(cloud::Backend& backend, bridge::Router& router, bridge::Router::PostMain post_main,
                     std::function<void(std::string event_json)> send_event);
  PageConnectionLane(const PageConnectionLane&) = delete;
  PageConnectionLane& operator=(const PageConnectionLane&) = delete;

  // A new load of the page committed: it becomes the current page, and its
  // connection replaces the previous one on the lane. A connection that
  // cannot be made leaves none: the page's calls get host/unavailable
  // ("The backend is not connected."), and the cause goes to stderr.
  void PageCommitted();

  // The current page's number (0 before the first commit), to hand to
  // Router::Dispatch with each call of that page.
  uint64_t page() const;

  // Ends the last connection on its lane, after the calls already queued.
  // Call once the page can send nothing more, before the router goes.
  void Close();

 private:
  struct State;
  cloud::Backend& backend_;
  bridge::Router& router_;
  std::shared_ptr<State> state_;
};

}  // namespace orvanti

#endif  // ORVANTI_MAIN_PAGE_CONNECTION_LANE_H_
