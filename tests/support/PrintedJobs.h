// Jobs on the cups-pdf queues that scripts/cups-queue makes: the jobs this process sent, as the
// print layer notes their numbers (KESMAR_PRINT_JOB_LOG, platform/print/PrintJob.h), a job's
// attributes, and the PDF cups-pdf wrote for a job, found by its number (its queues label every
// file "<title>-job_<number>.pdf" in the submitting user's $HOME/PDF). The queues are shared with
// other runs and other users: a test reads its own jobs alone, never those made after some job.
#pragma once

#include "tests/support/CommandOutput.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempFolder.h"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace printedjobs
{

struct Job {
    std::string queue;
    int id = 0;
};

// The jobs that this process, and the programs it starts, send while the object lives: the print
// layer notes each job's number in a file of the object's own.
class SentJobs
{
  public:
    SentJobs() : log_(folder_ / "jobs"), env_("KESMAR_PRINT_JOB_LOG", log_.string()) {}

    // The jobs sent since the last Take, oldest first.
    std::vector<Job> Take()
    {
        std::vector<Job> jobs;
        std::ifstream in(log_);
        Job job;
        while (in >> job.id >> job.queue)
            jobs.push_back(job);
        in.close();
        std::ofstream(log_, std::ios::trunc);
        return jobs;
    }

  private:
    TempFolder folder_;
    std::filesystem::path log_;
    ScopedEnv env_;
};

inline void Cancel(const Job &job)
{
    std::system(("cancel " + std::to_string(job.id) + " >/dev/null 2>&1").c_str());
}

// A job attribute as the scheduler keeps it, by ipptool ("copies (integer) = 3" gives "3");
// empty when the job or the attribute is not there.
inline std::string JobAttribute(int id, const std::string &attribute)
{
    const TempFolder work;
    const std::filesystem::path test = work.path() / "job.test";
    std::ofstream(test) << "{\n OPERATION Get-Job-Attributes\n GROUP operation-attributes-tag\n"
                           " ATTR charset attributes-charset utf-8\n"
                           " ATTR naturalLanguage attributes-natural-language en\n"
                           " ATTR uri job-uri $uri\n ATTR name requesting-user-name $user\n"
                           " ATTR keyword requested-attributes all\n}\n";
    const std::string out = CommandOutput("ipptool -tv ipp://localhost/jobs/" + std::to_string(id) + " '" +
                                          test.string() + "' 2>/dev/null");
    const std::size_t at = out.find(" " + attribute + " (");
    if (at == std::string::npos)
        return {};
    const std::size_t value = out.find("= ", at) + 2;
    return out.substr(value, out.find('\n', value) - value);
}

// The PDF of a job once cups-pdf has written it; empty when it has not within a minute (a slow
// machine's queue, not a measure of anything).
inline std::filesystem::path JobPdf(int id)
{
    const char *home = std::getenv("HOME");
    const std::vector<std::filesystem::path> folders{std::filesystem::path(home ? home : "/root") / "PDF",
                                                     "/var/spool/cups-pdf/ANONYMOUS"};
    const std::string suffix = "-job_" + std::to_string(id) + ".pdf";
    for (int attempt = 0; attempt < 600; ++attempt) {
        for (const auto &folder : folders) {
            std::error_code ec;
            for (const auto &entry : std::filesystem::directory_iterator(folder, ec)) {
                const std::string name = entry.path().filename().string();
                if (name.size() > suffix.size() && name.ends_with(suffix) &&
                    CommandOutput("lpstat -W not-completed -o 2>/dev/null")
                            .find("-" + std::to_string(id) + " ") == std::string::npos)
                    return entry.path();
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return {};
}

// pdfinfo's "Pages:", "Page    1 size:" ... and "Title:" fields.
inline std::string PdfInfo(const std::filesystem::path &pdf, int firstPage = 1, int lastPage = 0)
{
    std::string command = "pdfinfo -f " + std::to_string(firstPage);
    if (lastPage > 0)
        command += " -l " + std::to_string(lastPage);
    return CommandOutput(command + " '" + pdf.string() + "' 2>/dev/null");
}

inline int PdfPages(const std::filesystem::path &pdf)
{
    const std::string info = PdfInfo(pdf);
    const std::size_t at = info.find("Pages:");
    return at == std::string::npos ? -1 : std::atoi(info.c_str() + at + 6);
}

// Width and height in points of page `page`, rounded.
inline std::pair<int, int> PdfPageSize(const std::filesystem::path &pdf, int page)
{
    const std::string info = PdfInfo(pdf, page, page);
    const std::size_t at = info.find("size:");
    if (at == std::string::npos)
        return {0, 0};
    double w = 0, h = 0;
    std::sscanf(info.c_str() + at + 5, "%lf x %lf", &w, &h);
    return {int(w + 0.5), int(h + 0.5)};
}

inline std::string PdfText(const std::filesystem::path &pdf, int page = 0)
{
    std::string command = "pdftotext -enc UTF-8";
    if (page > 0)
        command += " -f " + std::to_string(page) + " -l " + std::to_string(page);
    return CommandOutput(command + " '" + pdf.string() + "' - 2>/dev/null");
}

// The box of the first word on the page holding `word` (pdftotext -bbox), width and height in
// points; 0, 0 when there is none. A page printed sideways has its words taller than wide.
inline std::pair<double, double> PdfWordBox(const std::filesystem::path &pdf, int page,
                                            const std::string &word)
{
    const std::string boxes = CommandOutput("pdftotext -bbox -enc UTF-8 -f " + std::to_string(page) + " -l " +
                                            std::to_string(page) + " '" + pdf.string() + "' - 2>/dev/null");
    std::istringstream lines(boxes);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.find("<word") == std::string::npos || line.find(word) == std::string::npos)
            continue;
        double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        if (std::sscanf(line.c_str(), " <word xMin=\"%lf\" yMin=\"%lf\" xMax=\"%lf\" yMax=\"%lf\"", &x0, &y0,
                        &x1, &y1) == 4)
            return {x1 - x0, y1 - y0};
    }
    return {0, 0};
}

// A word of a page as pdftotext -bbox reads it: its text, and its box's top-left corner and height
// in points.
struct PdfWord {
    std::string text;
    double left = 0, top = 0, height = 0;
};

// The words of `page`, in pdftotext's order.
inline std::vector<PdfWord> PdfWords(const std::filesystem::path &pdf, int page)
{
    std::istringstream lines(CommandOutput("pdftotext -bbox -enc UTF-8 -f " + std::to_string(page) + " -l " +
                                           std::to_string(page) + " '" + pdf.string() + "' - 2>/dev/null"));
    std::vector<PdfWord> words;
    for (std::string line; std::getline(lines, line);) {
        double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        const std::size_t text = line.find("\">"), end = line.find("</word>");
        if (text == std::string::npos || end == std::string::npos ||
            std::sscanf(line.c_str(), " <word xMin=\"%lf\" yMin=\"%lf\" xMax=\"%lf\" yMax=\"%lf\"", &x0, &y0,
                        &x1, &y1) != 4)
            continue;
        words.push_back({line.substr(text + 2, end - text - 2), x0, y0, y1 - y0});
    }
    return words;
}

// The words' texts joined by "|".
inline std::string JoinedWords(const std::vector<PdfWord> &words)
{
    std::string all;
    for (const PdfWord &word : words)
        all += word.text + "|";
    return all;
}

// Where a page's words are not those of `first`: "" when they are the same words in the same order,
// each of the same height (within `heightShare` of it) and in the same place (within `placePoints`);
// else the first word that is not, and how.
inline std::string WordsApart(const std::vector<PdfWord> &words, const std::vector<PdfWord> &first,
                              double heightShare, double placePoints)
{
    if (JoinedWords(words) != JoinedWords(first))
        return "the words " + JoinedWords(words) + " where " + JoinedWords(first) + " were";
    for (std::size_t i = 0; i < words.size(); ++i) {
        const PdfWord &a = words[i], &b = first[i];
        if (std::abs(a.height - b.height) > b.height * heightShare ||
            std::abs(a.left - b.left) > placePoints || std::abs(a.top - b.top) > placePoints)
            return a.text + " at " + std::to_string(a.left) + ", " + std::to_string(a.top) + ", " +
                   std::to_string(a.height) + " high, where it was at " + std::to_string(b.left) + ", " +
                   std::to_string(b.top) + ", " + std::to_string(b.height) + " high";
    }
    return {};
}

} // namespace printedjobs
