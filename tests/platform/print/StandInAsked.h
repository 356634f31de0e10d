// What the tests against a print service of their own (tests/support/PrintServiceStandIn.h) share:
// the words naming the service, a thread that asks it, and an A4 page's settings.
#pragma once

#include "platform/print/print.h"
#include "tests/support/PrintServiceStandIn.h"

#include <cups/cups.h>

#include <functional>
#include <string>
#include <thread>

// The words naming the service in what the user is told.
inline std::string Naming(const PrintServiceStandIn &service)
{
    return "印刷サービス「" + service.Address() + "」";
}

// `asked` on a thread of its own whose print service is `service`.
inline void OnServiceOf(const PrintServiceStandIn &service, const std::function<void()> &asked)
{
    std::thread([&] {
        cupsSetServer(service.Server().c_str());
        asked();
        cupsSetServer(nullptr);
    }).join();
}

inline print::PrinterSettings A4()
{
    print::PrinterSettings a4;
    a4.paperSize = 9;
    a4.orientation = 1;
    a4.fields = print::kFieldPaperSize | print::kFieldOrientation;
    return a4;
}
