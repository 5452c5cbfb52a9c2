/*
 * Maps startup candidates to the app that owns them, reading either app bundles or the
 * installed-app registry depending on the sources' lookup mode. resolveApp tries the program path
 * first, then the full identifier, then shorter dot prefixes, and returns the first match. The
 * free functions turn stored login-item containers into candidates by walking each location up to
 * its nearest .app.
 */
#include "startup/AppResolver.h"

#include "monitor/OrphanHelperDetector.h"
#include "runtime/Text.h"
#include "startup/EntryFiles.h"

namespace velmo::startup {
namespace {

std::string_view parentOf(std::string_view path) {
    const auto slash = path.rfind('/');
    if (slash == std::string_view::npos) {
        return {};
    }
    // "/a/b" gives "/a", "/a" gives "/", and a path with no slash gives an empty view, which ends
    // walkUp.
    return slash == 0 ? std::string_view("/") : path.substr(0, slash);
}

// The location itself, then each parent, while the path has at least two components.
template <class Fn> void walkUp(std::string_view path, Fn&& visit) {
    // The root is never visited; a relative "a/b" visits "a/b" then "a".
    while (!path.empty() && path != "/") {
        if (visit(path)) {
            return;
        }
        path = parentOf(path);
    }
}

} // namespace

AppResolver::AppResolver(const StartupSources& sources, platform::InstalledApps& installed)
    : sources_(sources), installed_(installed) {}

std::optional<ResolvedApp> AppResolver::resolvedFromBundle(const std::string& appURL) {
    const auto bundle = openAppBundle(appURL);
    if (!bundle) {
        return std::nullopt;
    }
    const std::string fileStem(withoutLastExtension(fileNameOf(appURL)));
    return ResolvedApp{appURL, bundle->identifier.value_or(fileStem),
                       bundle->displayName.value_or(bundle->name.value_or(fileStem))};
}

std::optional<ResolvedApp> AppResolver::fromInstalled(const platform::InstalledApp& app) const {
    if (app.desktopFilePath.empty()) {
        return std::nullopt;
    }
    // In bundle mode the registry's desktop file path is reopened as a bundle, so a path that is
    // not one yields nothing.
    if (sources_.apps == AppLookup::bundles) {
        return resolvedFromBundle(app.desktopFilePath);
    }
    // An empty registry name falls back to the identifier.
    return ResolvedApp{app.desktopFilePath, app.bundleIdentifier,
                       app.name.empty() ? app.bundleIdentifier : app.name};
}

std::optional<ResolvedApp> AppResolver::byProgram(const std::string& program) {
    std::optional<ResolvedApp> found;
    if (sources_.apps == AppLookup::bundles) {
        // The nearest enclosing app wins: a helper app inside another app is its own.
        walkUp(program, [&](std::string_view path) {
            // A .app that does not open as a bundle leaves found empty, so the walk goes on to an
            // enclosing .app.
            if (lastExtension(fileNameOf(path)) == "app") {
                found = resolvedFromBundle(std::string(path));
            }
            return found.has_value();
        });
        return found;
    }
    // An application installed in a folder of its own (/opt/<name>/, an AppImage mount) owns
    // the programs below it.
    if (const auto folder =
            monitor::OrphanHelperDetector::enclosingAppFolder(program, sources_.home)) {
        if (const auto app = installed_.appInFolder(*folder)) {
            return fromInstalled(*app);
        }
    }
    return std::nullopt;
}

std::optional<ResolvedApp> AppResolver::byIdentifier(std::string_view identifier) {
    if (const auto app = installed_.appWithIdentifier(identifier)) {
        return fromInstalled(*app);
    }
    return std::nullopt;
}

std::optional<ResolvedApp> AppResolver::resolveApp(const RawCandidate& candidate) {
    if (candidate.programPath && !candidate.programPath->empty()) {
        if (auto found = byProgram(*candidate.programPath)) {
            return found;
        }
    }
    if (auto found = byIdentifier(candidate.identifier)) {
        return found;
    }
    const auto parts = runtime::splitSkippingEmpty(candidate.identifier, '.');
    // Example: four parts A.B.C.D try A.B.C, A.B, then A; the whole identifier was tried above,
    // and one or zero parts try nothing.
    for (std::size_t n = parts.size(); n-- > 1;) {
        std::string prefix(parts[0]);
        for (std::size_t i = 1; i < n; ++i) {
            prefix += '.';
            prefix += parts[i];
        }
        if (auto found = byIdentifier(prefix)) {
            return found;
        }
    }
    return std::nullopt;
}

RawCandidate candidateFromAppURL(const std::string& appURL, bool enabled) {
    std::string app = appURL;
    // Unlike byProgram, stops at the nearest .app even if it does not open; with none, the whole
    // location is used as is.
    walkUp(appURL, [&](std::string_view path) {
        if (lastExtension(fileNameOf(path)) == "app") {
            app = std::string(path);
            return true;
        }
        return false;
    });
    const std::string fileStem(withoutLastExtension(fileNameOf(app)));
    const auto bundle = openAppBundle(app);
    RawCandidate c;
    c.identifier = bundle && bundle->identifier ? *bundle->identifier : fileStem;
    c.displayNameHint =
        bundle ? bundle->displayName.value_or(bundle->name.value_or(fileStem)) : fileStem;
    // The program path is the enclosing app, not a helper's own location.
    c.programPath = app;
    c.registersAtLogin = true;
    c.isEnabled = enabled;
    c.source = StartupItem::Source::autoInstalled;
    return c;
}

std::vector<RawCandidate> candidatesFromStore(const std::vector<BTMFileParser::Container>& store) {
    std::vector<RawCandidate> out;
    for (const auto& container : store) {
        // A container without an app location still contributes its helpers; duplicates are kept.
        if (container.appURL) {
            out.push_back(candidateFromAppURL(*container.appURL, container.isEnabled));
        }
        for (const auto& helper : container.internalURLs) {
            out.push_back(candidateFromAppURL(helper, container.isEnabled));
        }
    }
    return out;
}

} // namespace velmo::startup
