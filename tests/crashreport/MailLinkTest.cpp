/*
 * Checks the functions that build mailto links for a crash report: percent-encoding of header
 * values, the subject line, the 2,000-character cap on the full link, and the fallback link
 * without the report. Most tests compare against hand-worked strings. One parses the produced link
 * with Qt's QUrl and QUrlQuery to confirm that the recipient, the query items and the fragment
 * come out as built.
 */
#include "crashreport/MailLink.h"

#include <QUrl>
#include <QUrlQuery>
#include <gtest/gtest.h>

namespace {

using velmo::crashreport::MailSettings;
using velmo::crashreport::mailSubject;
using velmo::crashreport::mailtoLink;
using velmo::crashreport::percentEncodeHeaderValue;
using velmo::crashreport::subjectOnlyLink;

const MailSettings kMail{"help@velmo.test", "1.2", "7"};
// Worked by hand: the subject with its spaces encoded and its comma and brackets kept.
const std::string kLinkStart =
    "mailto:help@velmo.test?subject=Velmo%20crash%20report,%20v1.2%20(build%207)&body=";

TEST(MailLink, EncodesEverythingOutsideTheHeaderValueSet) {
    const struct {
        std::string value;
        std::string encoded;
    } cases[] = {
        {"azAZ09-._~!$'()*+,;:@", "azAZ09-._~!$'()*+,;:@"},
        {"&=?/#%", "%26%3D%3F%2F%23%25"},
        {" \n\t\r", "%20%0A%09%0D"},
        {"\"<>[]\\^`{|}", "%22%3C%3E%5B%5D%5C%5E%60%7B%7C%7D"},
        {"caf\xC3\xA9 \xE2\x86\x92", "caf%C3%A9%20%E2%86%92"},
        {std::string("a\0b", 3), "a%00b"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(percentEncodeHeaderValue(c.value), c.encoded);
    }
}

TEST(MailLink, SubjectNamesTheVersionAndBuildOrAQuestionMark) {
    EXPECT_EQ(mailSubject(kMail), "Velmo crash report, v1.2 (build 7)");
    // An empty version or build is shown as a question mark.
    EXPECT_EQ(mailSubject({"help@velmo.test", "", ""}), "Velmo crash report, v? (build ?)");
}

TEST(MailLink, FullLinkIsKeptUpToTwoThousandCharacters) {
    // The body is sized so that the whole link is exactly 2,000 characters.
    const std::string fits(2000 - kLinkStart.size(), 'a');
    ASSERT_EQ(mailtoLink(kMail, fits), kLinkStart + fits);
    EXPECT_EQ(mailtoLink(kMail, fits)->size(), 2000u);
    EXPECT_EQ(mailtoLink(kMail, fits + "a"), std::nullopt);
    // Length counts after encoding: one space is three characters.
    EXPECT_EQ(mailtoLink(kMail, fits.substr(3) + " "), kLinkStart + fits.substr(3) + "%20");
    EXPECT_EQ(mailtoLink(kMail, fits.substr(2) + " "), std::nullopt);
}

TEST(MailLink, ReportTextCannotAddHeadersOrRecipients) {
    const std::string body = "Summary\n-------\nx&cc=x&attach=y&to=z@evil.test#frag?q=1 a+b %41\n";
    // Version and build carry & and # as well, so the subject's encoding is checked alongside the
    // body's.
    const MailSettings odd{"help@velmo.test", "1.0&cc=v", "7#x"};
    const auto link = mailtoLink(odd, body);
    ASSERT_TRUE(link);
    const QUrl url(QString::fromStdString(*link), QUrl::StrictMode);
    ASSERT_TRUE(url.isValid());
    EXPECT_EQ(url.scheme(), "mailto");
    EXPECT_EQ(url.path(), "help@velmo.test");
    EXPECT_TRUE(url.fragment().isEmpty());
    const auto items = QUrlQuery(url).queryItems(QUrl::FullyDecoded);
    // Exactly two query items show that the & and = in the text were encoded and did not add new
    // fields.
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0].first, "subject");
    EXPECT_EQ(items[0].second.toStdString(), "Velmo crash report, v1.0&cc=v (build 7#x)");
    EXPECT_EQ(items[1].first, "body");
    EXPECT_EQ(items[1].second.toStdString(), body);
}

TEST(MailLink, SubjectOnlyLinkTellsWhereTheReportIs) {
    EXPECT_EQ(subjectOnlyLink(kMail),
              kLinkStart +
                  "The%20crash%20report%20is%20on%20the%20clipboard.%20Paste%20it%20here.");
}

} // namespace
