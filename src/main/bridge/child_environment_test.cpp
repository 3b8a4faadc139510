/*
 * Checks one added and one preset variable through the whole sequence: Set, a launch context, then
 * TakeOut. The preset one must survive each step, while the added one is visible in this process
 * until TakeOut and absent from the context.
 */
#include "bridge/child_environment.h"

#include <gtest/gtest.h>

#include <string>

namespace orvanti::child_environment {
namespace {

// The environment a launch context hands a program: "NAME=value" or "" when unset.
std::string InLaunch(GAppLaunchContext* context, const char* name) {
  char** env = g_app_launch_context_get_environment(context);
  const char* value = g_environ_getenv(env, name);
  // Copied before g_strfreev, because value points into env.
  std::string out = value != nullptr ? std::string(name) + "=" + value : "";
  g_strfreev(env);
  return out;
}

TEST(ChildEnvironment, WhatTheAppAddsStaysWithItAndNotWithWhatItOpens) {
  // Clears a value inherited from the shell, which would make the first Set return false.
  g_unsetenv("ORVANTI_TEST_ADDED");
  g_setenv("ORVANTI_TEST_USERS", "mine", TRUE);

  EXPECT_TRUE(Set("ORVANTI_TEST_ADDED", "disable"));
  EXPECT_FALSE(Set("ORVANTI_TEST_USERS", "disable"));  // the user's own setting stays
  EXPECT_STREQ(g_getenv("ORVANTI_TEST_ADDED"), "disable");
  EXPECT_STREQ(g_getenv("ORVANTI_TEST_USERS"), "mine");

  GAppLaunchContext* context = NewLaunchContext();
  EXPECT_EQ(InLaunch(context, "ORVANTI_TEST_ADDED"), "");
  EXPECT_EQ(InLaunch(context, "ORVANTI_TEST_USERS"), "ORVANTI_TEST_USERS=mine");
  g_object_unref(context);

  TakeOut();
  EXPECT_EQ(g_getenv("ORVANTI_TEST_ADDED"), nullptr);
  EXPECT_STREQ(g_getenv("ORVANTI_TEST_USERS"), "mine");
  g_unsetenv("ORVANTI_TEST_USERS");
}

}  // namespace
}  // namespace orvanti::child_environment
