// A start that only claims an instance name, for single_instance_test: run
// as `single_instance_probe NAME [--search]`, it writes its role ("first",
// "alone", "forwarded") and ends (status 1 with the cause when the running
// process did not answer).

#include <cstdio>

#include "single_instance.h"

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  orvanti::LaunchRequest request = orvanti::LaunchRequestFrom(argc - 1, argv + 1);
  request.startup_id = orvanti::StartupIdFromEnvironment();
  orvanti::SingleInstance instance(argv[1]);
  std::string error;
  switch (instance.Claim(request, nullptr, &error)) {
    case orvanti::InstanceRole::kFirst:
      std::puts("first");
      return 0;
    case orvanti::InstanceRole::kAlone:
      std::puts("alone");
      return 0;
    case orvanti::InstanceRole::kForwarded:
      std::puts("forwarded");
      return 0;
    case orvanti::InstanceRole::kUnanswered:
      std::printf("unanswered: %s\n", error.c_str());
      return 1;
  }
  return 2;
}
