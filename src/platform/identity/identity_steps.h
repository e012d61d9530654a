#pragma once

// Steps of the machine identity that its tests call.

#include <string>

namespace torlen {

// The program's application id as 32 lower-case hexadecimal digits.
std::string machineAppIdText();
// registryMachineGuid through the library of that name.
std::string appSpecificMachineId(const char* soname);
// hostUserIdentity with the host name file at that path.
std::string hostUserIdentityFrom(const std::string& hostnameFile);

}  // namespace torlen
