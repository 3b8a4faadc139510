// The embedded backend's host calls: which methods are the backend's and on
// which lane they run, and the hand-over of one parsed call to a backend
// connection. The app and orvanti-cloud-harness both register the backend
// through AddCloudMethods, so the harness runs the concurrency the app
// ships.
//
// Every method under "auth.", "store." and "storage." runs on the router's
// arrival lane (Router::Order::kArrival): one at a time in the order sent,
// sign-in and sign-up included. The page relies on its writes, reads and
// subscription changes being applied in that order.
//
// Threads: the handler runs on the router's arrival lane.

#ifndef ORVANTI_MAIN_BRIDGE_CLOUD_CALLS_H_
#define ORVANTI_MAIN_BRIDGE_CLOUD_CALLS_H_

#include <nlohmann/json.hpp>

#include "bridge/envelope.h"
#include "bridge/router.h"
#include "cloud/backend.h"

namespace orvanti::bridge {

// Registers `handler` for every method of the backend, on the arrival lane.
void AddCloudMethods(Router& router, Router::WorkerHandler handler);

// The reply envelope of `connection` to one parsed call: the envelope's id,
// method, arguments and token go over as they are (a null token is none).
nlohmann::json HandleCloudCall(cloud::Connection& connection, const Envelope& env);

}  // namespace orvanti::bridge

#endif  // ORVANTI_MAIN_BRIDGE_CLOUD_CALLS_H_
