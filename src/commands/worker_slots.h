#pragma once

// The worker slots sit in base/, where every library that runs a worker can reach them; this name
// stays for the code that still includes it from here.
#include "base/worker_slots.h"
