/*
 * Builds the mailto links for a crash report. The private link() joins the support address with a
 * percent-encoded subject from mailSubject and a percent-encoded body. The two public builders
 * then check the result against Qt's strict URL parser. mailtoLink carries the whole report and
 * also gives up past kMaxMailLinkLength. subjectOnlyLink carries only the clipboard note, so only
 * parsing can reject it.
 */
#include "crashreport/MailLink.h"

#include <QByteArray>
#include <QUrl>

namespace velmo::crashreport {
namespace {

std::string orQuestionMark(std::string_view value) {
    return value.empty() ? std::string("?") : std::string(value);
}

std::string link(const MailSettings& mail, std::string_view body) {
    // Only the subject and the body are encoded; the address goes in as it stands, so a "&" or "?"
    // in the report cannot start a header of its own.
    return "mailto:" + mail.supportEmail +
           "?subject=" + percentEncodeHeaderValue(mailSubject(mail)) +
           "&body=" + percentEncodeHeaderValue(body);
}

bool parses(const std::string& link) {
    return QUrl(QString::fromStdString(link), QUrl::StrictMode).isValid();
}

} // namespace

std::string percentEncodeHeaderValue(std::string_view value) {
    // Qt keeps letters, digits and - . _ ~ by itself; the rest of the set is named here.
    return QByteArray(value.data(), static_cast<qsizetype>(value.size()))
        .toPercentEncoding("!$'()*+,;:@")
        .toStdString();
}

std::string mailSubject(const MailSettings& mail) {
    return "Velmo crash report, v" + orQuestionMark(mail.version) + " (build " +
           orQuestionMark(mail.build) + ")";
}

std::optional<std::string> mailtoLink(const MailSettings& mail, std::string_view body) {
    std::string full = link(mail, body);
    // The length is checked before parsing, so an oversized report never reaches QUrl.
    if (full.size() > kMaxMailLinkLength || !parses(full)) {
        return std::nullopt;
    }
    return full;
}

std::optional<std::string> subjectOnlyLink(const MailSettings& mail) {
    std::string shortLink = link(mail, kClipboardNote);
    if (!parses(shortLink)) {
        return std::nullopt;
    }
    return shortLink;
}

} // namespace velmo::crashreport
