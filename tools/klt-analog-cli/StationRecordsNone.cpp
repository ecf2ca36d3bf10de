// The station's records in the build without Qt: there is no history to keep them in.
#include "StationRecords.h"

namespace klt::cli {
namespace {

class NoRecords : public StationRecords {
public:
    std::string Open(const station::UnitStart&) override { return {}; }
    void Close(const station::UnitResult&) override {}
};

} // namespace

std::unique_ptr<StationRecords> OpenStationRecords(const Invocation& invocation, const station::BatchFile&,
                                                   const std::string&, std::ostream& err) {
    if (invocation.Has("--history")) {
        ReportUsageError(
            "this build of klt-analog-cli keeps no history (it is built without Qt SQL); use the "
            "Linux build or the configurator for it",
            invocation.entry, err);
        return nullptr;
    }
    return std::make_unique<NoRecords>();
}

} // namespace klt::cli
