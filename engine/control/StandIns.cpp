// The view and the Excel output as they stand until their own work is built: the settings a
// host gives are kept, and everything that would need a printer or Excel reports the system's
// own "not available" number, never success.
#include "engine/control/ChildObjects.h"
#include "engine/control/ViewPort.h"

namespace sheltra
{

namespace
{

constexpr int errNotExcel = 202;

class StandInExcel final : public ExcelOutput
{
  public:
    int MakeExcelFile(const std::string &, LONG, const std::string &) override { return errNotExcel; }
    int OutputThroughExcel(const std::string &, bool) override { return errNotExcel; }
};

} // namespace

ViewService *CreateStandInView()
{
    return new StandInView;
}

ExcelOutput *CreateStandInExcel()
{
    return new StandInExcel;
}

} // namespace sheltra
