#include "platform/ui/Headless.h"

#include <QGuiApplication>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace ui::detail
{

namespace
{

bool isHeadlessName(const char *name)
{
    return std::strncmp(name, "offscreen", 9) == 0 || std::strncmp(name, "minimal", 7) == 0;
}

} // namespace

bool isHeadless()
{
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return true;
    return isHeadlessName(QGuiApplication::platformName().toUtf8().constData());
}

void failLoudly(const char *what)
{
    std::fprintf(stderr, "platform/ui: %s\n", what);
    std::fflush(stderr);
    std::abort();
}

} // namespace ui::detail
