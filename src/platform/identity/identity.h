#pragma once

// The computer's identity: a text that stays the same for one computer across runs and program
// versions and differs between computers. It is not a secret: every local user can read the
// machine id it is derived from.

#include <string>

namespace torlen {

// TORLEN_MACHINE_ID as it stands when set and not empty; else registryMachineGuid; else
// hostUserIdentity. Never fails.
std::string machineId();
// The system's machine id (/etc/machine-id) made specific to this program, as systemd does for
// applications (an HMAC-SHA256 keyed by the machine id over the program's fixed application
// id): 32 lower-case hexadecimal digits, so the machine id itself is never passed on. "" when
// libsystemd (libsystemd.so.0) or the machine id cannot be had.
std::string registryMachineGuid();
// "host|" + the host name + "|" + USER + USERNAME; the host name is COMPUTERNAME, else HOSTNAME,
// else /etc/hostname with white space trimmed at both ends, else empty.
std::string hostUserIdentity();

}  // namespace torlen
