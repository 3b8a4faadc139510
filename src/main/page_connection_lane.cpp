#include "page_connection_lane.h"

#include <cstdio>
#include <exception>
#include <utility>

#include "bridge/cloud_calls.h"
#include "bridge/envelope.h"

namespace orvanti {

struct PageConnectionLane::State {
  bridge::Router::PostMain post_main;
  std::function<void(std::string)> send_event;
  // Main thread only: the page load that is current.
  uint64_t main_page = 0;
  // The arrival lane only: the connection and the page it belongs to.
  std::unique_ptr<cloud::Connection> connection;
  uint64_t lane_page = 0;
};

PageConnectionLane::PageConnectionLane(cloud::Backend& backend, bridge::Router& router,
                                       bridge::Router::PostMain post_main,
                                       std::function<void(std::string)> send_event)
    : backend_(backend), router_(router), state_(std::make_shared<State>()) {
  state_->post_main = std::move(post_main);
  state_->send_event = std::move(send_event);
  bridge::AddCloudMethods(router_, [state = state_](const bridge::Envelope& env) -> nlohmann::json {
    if (env.page != state->lane_page) {
      return bridge::ErrorReply(env.id, "host/unavailable", "The page that made this call is gone.");
    }
    if (!state->connection) {
      return bridge::ErrorReply(env.id, "host/unavailable", "The backend is not connected.");
    }
    return bridge::HandleCloudCall(*state->connection, env);
  });
}

uint64_t PageConnectionLane::page() const { return state_->main_page; }

void PageConnectionLane::PageCommitted() {
  const uint64_t current = ++state_->main_page;
  // Events come on the backend's threads; they go out on the main thread,
  // and only while their page is still the current one.
  std::weak_ptr<State> weak = state_;
  auto sink = [weak, current](std::string event_json) {
    auto state = weak.lock();
    if (!state) return;
    state->post_main([weak, current, text = std::move(event_json)] {
      auto state = weak.lock();
      if (state && state->main_page == current) state->send_event(text);
    });
  };
  router_.PostInOrder([state = state_, backend = &backend_, current, sink = std::move(sink)]() mutable {
    // The previous page's subscriptions end first; then the new page's
    // connection.
    state->connection.reset();
    state->lane_page = current;
    try {
      state->connection = backend->Connect(std::move(sink));
    } catch (const std::exception& e) {
      std::fprintf(stderr, "orvanti: the backend connection could not be made: %s\n", e.what());
    }
  });
}

void PageConnectionLane::Close() {
  router_.PostInOrder([state = state_] {
    state->connection.reset();
    state->lane_page = 0;
  });
}

}  // namespace orvanti
