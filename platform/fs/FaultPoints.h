// Where the layer's operations meet the test seam of FaultPlan.h. Private to the layer.
#pragma once

#include "platform/fs/FaultPlan.h"
#include "platform/fs/fs.h"

namespace files::detail
{

// Called before an operation on `p`; throws the planned failure, if any. Nothing without a plan.
void faultPoint(const Path &p);
// The same before a write of bytes into the file `p`.
void faultWrite(const Path &p);

} // namespace files::detail
