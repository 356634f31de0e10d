// A thread of the print layer's own (the watch over the questions' deadlines, a connection being
// made): detached, as nothing waits for its end, and blocking every signal, as a host's handlers run
// on the host's own threads.
#pragma once

namespace print::detail
{

// Whether `run(argument)` was started on such a thread.
bool StartLayerThread(void *(*run)(void *), void *argument);

} // namespace print::detail
