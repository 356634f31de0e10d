#include "platform/ui/Headless.h"

#include "platform/ui/ui.h"

#include <QGuiApplication>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace ui
{

namespace
{

bool unattended = false;

bool isHeadlessName(const char *name)
{
    return std::strncmp(name, "offscreen", 9) == 0 || std::strncmp(name, "minimal", 7) == 0;
}

} // namespace

void SetUnattended(bool on)
{
    unattended = on;
}

bool NobodyToAnswer()
{
    return unattended && detail::isHeadless();
}

namespace detail
{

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

bool nobodyToAnswer(const std::string &failure, const std::string &unseen)
{
    if (!isHeadless())
        return false;
    if (!unattended)
        failLoudly(failure.c_str());
    std::fprintf(stderr, "%s\n", unseen.c_str());
    std::fflush(stderr);
    return true;
}

} // namespace detail

} // namespace ui
