// Oracle: systemd-id128 (systemd) derives the application-specific machine id the same way.
#include "platform/identity/identity.h"

#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "platform/identity/identity_steps.h"
#include "support/byte_fixtures.h"
#include "support/test_support.h"

namespace torlen {
namespace {

// Checks the machine identity against systemd's own tool, and the host and user text built from
// environment variables and a hostname file. ScopedEnv sets the variables for one block or one
// table row, so the cases do not affect each other.
std::string trimmedLine(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

TEST(MachineIdentityTest, DerivedIdentityIsSystemdsAppSpecificId) {
  // The tool ends its output with a newline, which has to go before the comparison.
  std::string expected = trimmedLine(test::runOrFail(
      "systemd-id128 machine-id --app-specific=" + machineAppIdText() + " 2>/dev/null"));
  std::string id = registryMachineGuid();
  EXPECT_EQ(id, expected);
  ASSERT_EQ(id.size(), 32u);
  EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos);
  Bytes machine = test::readFile("/etc/machine-id");
  EXPECT_EQ(std::string(machine.begin(), machine.end()).find(id), std::string::npos)
      << "the machine id must not be passed on as it stands";
  EXPECT_EQ(appSpecificMachineId("libsystemd-missing.so.0"), "");
}

TEST(MachineIdentityTest, EnvironmentOverridesAsItStands) {
  {
    // The spaces and the newline must survive, because machineId does not trim a given value.
    test::ScopedEnv given("TORLEN_MACHINE_ID", " shop pc \n");
    EXPECT_EQ(machineId(), " shop pc \n");
  }
  test::ScopedEnv empty("TORLEN_MACHINE_ID", "");
  EXPECT_EQ(machineId(), registryMachineGuid());
}

TEST(MachineIdentityTest, HostAndUserForms) {
  test::TempDir dir;
  // White space at both ends is dropped, so this file yields bench-7.
  test::writeFile(dir / "hostname", test::bytesOf(" \tbench-7\r\n"));
  struct Case {
    std::optional<std::string> computer, host, user, username;
    bool hostnameFile;
    std::string expected;
  };
  // A name from COMPUTERNAME or HOSTNAME comes before the hostname file. USER and USERNAME are
  // joined without a separator: bob and ann give "bobann".
  const Case cases[] = {
      {"PC1", std::nullopt, std::nullopt, "ann", true, "host|PC1|ann"},
      {"PC1", std::nullopt, "bob", "ann", true, "host|PC1|bobann"},
      {"", "box", "bob", std::nullopt, true, "host|box|bob"},
      {std::nullopt, std::nullopt, std::nullopt, std::nullopt, true, "host|bench-7|"},
      {std::nullopt, std::nullopt, std::nullopt, std::nullopt, false, "host||"},
  };
  for (const Case& c : cases) {
    test::ScopedEnv computer("COMPUTERNAME", c.computer), host("HOSTNAME", c.host);
    test::ScopedEnv user("USER", c.user), username("USERNAME", c.username);
    std::string file = (dir / (c.hostnameFile ? "hostname" : "missing")).string();
    EXPECT_EQ(hostUserIdentityFrom(file), c.expected);
  }
}

}  // namespace
}  // namespace torlen
