// Crash reports are read back at the next launch; whatever lies in the pending folder under a
// report's name, and whatever a crashed build wrote into it, is parsed here.
#include "crashreport/MailLink.h"
#include "crashreport/ReportText.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace velmo::crashreport;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    (void)reportSummary(text);
    (void)sectionValue(text, "Crash kind");
    (void)signature(text);
    (void)timestampFromFileName(text);
    (void)mailtoLink(MailSettings{"help@velmo.test", "1.0", "1"}, text);
    return 0;
}
