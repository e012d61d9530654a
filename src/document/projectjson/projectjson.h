#pragma once

// Project and clip JSON: the document, its design objects and its toolpaths.
// Code outside document/projectjson/ includes this header.

#include "document/projectjson/object_json.h"
#include "document/projectjson/project_json.h"
#include "document/projectjson/toolpath_json.h"
