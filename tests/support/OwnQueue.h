// A print queue of one test's own: a cups-pdf queue like those of scripts/cups-queue, under a
// name no other test or run takes, removed (with every job on it) when the object goes. A test
// that stops a queue, turns its jobs away or deletes it does so to its own, never to a queue
// that other tests print on; and every job on it is the test's own. The name sorts among the
// shared test queues, after PDF and PDF-MARGINS and before PDF-STOPPED, so that a test running
// meanwhile that takes the list's first queue but the default, or its last, still gets a shared
// queue and not one that goes away under it.
#pragma once

#include "tests/support/CommandOutput.h"

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

class OwnQueue
{
  public:
    // On cups-pdf with its own PPD, or with the one at `ppd`.
    explicit OwnQueue(const std::string &ppd = kPpd)
        : name_(kPrefix + std::to_string(::getpid()) + "-" + std::to_string(Next()))
    {
        // pdftocairo renders as the shared queues do: text that pdftotext reads back.
        made_ = std::filesystem::exists(kPpd) && std::filesystem::exists(ppd) &&
                Run("lpadmin -p '" + name_ + "' -E -v cups-pdf:/ -P '" + ppd +
                    "' -o pdftops-renderer-default=pdftocairo");
    }
    // The PPD cups-pdf's queues print with.
    static constexpr const char *kPpd = "/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd";
    ~OwnQueue() { Remove(); }
    OwnQueue(const OwnQueue &) = delete;
    OwnQueue &operator=(const OwnQueue &) = delete;

    // Whether `queue` is one of these: a test that compares the list of queues at two moments
    // leaves them out, as other tests make and remove them meanwhile.
    static bool IsOwnQueue(const std::string &queue) { return queue.rfind(kPrefix, 0) == 0; }

    // False when no queue could be made (no print service, no cups-pdf, or this user may not
    // administer queues): the test skips then.
    bool Made() const { return made_; }
    const std::string &Name() const { return name_; }

    // As its administrator would: stopped (it takes jobs and holds them), or turning jobs away,
    // with the reason given.
    bool Stop(const std::string &reason) const
    {
        return Run("cupsdisable -r '" + reason + "' '" + name_ + "'");
    }
    // Started again, as its administrator starts it: the jobs it held print.
    bool Start() const { return Run("cupsenable '" + name_ + "'"); }
    bool Refuse(const std::string &reason) const
    {
        return Run("cupsreject -r '" + reason + "' '" + name_ + "'");
    }
    // Deleted, as an administrator deletes a queue, with its jobs.
    void Remove()
    {
        if (made_)
            Run("lpadmin -x '" + name_ + "'");
        made_ = false;
    }

    // The numbers of the jobs waiting on it ("NAME-12 user size date" lines of lpstat).
    std::vector<int> Jobs() const
    {
        std::vector<int> ids;
        std::istringstream lines(CommandOutput("lpstat -o '" + name_ + "' 2>/dev/null"));
        std::string line;
        while (std::getline(lines, line))
            if (line.rfind(name_ + "-", 0) == 0)
                ids.push_back(std::atoi(line.c_str() + name_.size() + 1));
        return ids;
    }

  private:
    static constexpr const char *kPrefix = "PDF-OWN-";
    static int Next()
    {
        static std::atomic<int> count{0};
        return ++count;
    }
    static bool Run(const std::string &command)
    {
        return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
    }

    std::string name_;
    bool made_ = false;
};
