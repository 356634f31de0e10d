// A print service that takes connections and questions and never answers: a socket of the test's
// own, in a folder of its own, for a thread's cupsSetServer (or CUPS_SERVER). A question put to it
// waits until the asker gives up or the service goes; the machine's scheduler is never asked.
#pragma once

#include "tests/support/PrintServiceStandIn.h"

class SilentPrintService : public PrintServiceStandIn
{
  public:
    SilentPrintService() : PrintServiceStandIn(Behaviour{}) {}
};
