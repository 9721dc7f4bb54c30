#include <chrono>
#include <ctime>
#include <sstream>

#include "cli/commands.h"
#include "cli/fleet_alarm_options.h"
#include "common/json_text.h"
#include "fleet/alarms/alarm_timeline.h"
#include "fleet/poll_record.h"

namespace kavrel::cli {
namespace {

using namespace kavrel::fleet;

// "2026-12-08", "2026-12-08 14:00", "2026-12-08T14:00:05" (local time) or a span back from
// now: "90m", "2h", "7d".
bool parseSince(const std::string& text, long long& ms) {
    std::chrono::milliseconds back{};
    if (alarms::parseAlarmDuration(text, back)) {
        ms = unixMs(std::chrono::system_clock::now()) - back.count();
        return true;
    }
    std::tm tm{};
    char sep = 0;
    const int n = std::sscanf(text.c_str(), "%d-%d-%d%c%d:%d:%d", &tm.tm_year, &tm.tm_mon, &tm.tm_mday, &sep, &tm.tm_hour,
                              &tm.tm_min, &tm.tm_sec);
    if (n != 3 && n < 6) return false;
    if (n > 3 && sep != ' ' && sep != 'T') return false;
    if (tm.tm_mon < 1 || tm.tm_mon > 12 || tm.tm_mday < 1 || tm.tm_mday > 31) return false;
    tm.tm_year -= 1900;
    tm.tm_mon -= 1;
    tm.tm_isdst = -1;
    const std::time_t t = std::mktime(&tm);
    if (t == static_cast<std::time_t>(-1)) return false;
    ms = static_cast<long long>(t) * 1000;
    return true;
}

// "smtp://user:secret@host" said back as "smtp://user:***@host".
std::string withoutPassword(std::string target) {
    const auto scheme = target.find("://");
    if (scheme == std::string::npos) return target;
    const auto at = target.find('@', scheme + 3);
    const auto colon = target.find(':', scheme + 3);
    if (at != std::string::npos && colon < at) target.replace(colon + 1, at - colon - 1, "***");
    return target;
}

const char* stateLabel(const std::string& state) {
    if (state == "problem") return "problem";
    if (state == "recovery") return "powrót do normy";
    if (state == "flapping") return "niestabilny";
    if (state == "settled") return "ustabilizowany";
    return state.c_str();
}

} // namespace

bool isAlarmOption(const std::string& arg) {
    return arg == "--alarms" || arg == "--notify" || arg == "--notify-secrets";
}

std::string takeAlarmOption(const std::string& arg, const std::string& value, FleetAlarmOptions& options) {
    if (arg == "--alarms") options.rules = value;
    else if (arg == "--notify") options.notify.push_back(value);
    else options.secrets = value;
    return "";
}

std::string checkAlarmOptions(const FleetAlarmOptions& options) {
    if (options.rules.empty() && (!options.notify.empty() || !options.secrets.empty()))
        return "--notify i --notify-secrets wymagają --alarms REGUŁY.txt";
    return "";
}

bool prepareAlarms(CliContext& context, const FleetAlarmOptions& options,
                   std::function<void(const std::string&, const std::string&)> publish, PreparedAlarms& prepared) {
    const std::string command = "kavrel fleet serve: ";
    if (options.rules.empty()) return true;
    prepared.rules = alarms::loadRules(options.rules);
    if (!prepared.rules.error.empty()) {
        context.err << command << prepared.rules.error << "\n";
        return false;
    }
    for (const std::string& target : options.notify) {
        std::string error;
        auto sender = alarms::makeSender(target, options.secrets, error);
        if (!sender) {
            context.err << command << "--notify " << withoutPassword(target) << ": " << error << "\n";
            return false;
        }
        prepared.senders.push_back(std::move(sender));
    }
    if (publish) prepared.senders.push_back(alarms::makeMqttSender(std::move(publish)));
    return true;
}

int runFleetAlarms(CliContext& context, std::span<const std::string> args) {
    std::string database, module;
    long long since = 0;
    bool json = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--json") {
            json = true;
        } else if (a == "--module" || a == "--since") {
            if (i + 1 >= args.size() || args[i + 1].empty()) {
                context.err << "kavrel fleet alarms: " << a << " wymaga wartości\n";
                return kExitUsage;
            }
            const std::string& v = args[++i];
            if (a == "--module") module = v;
            else if (!parseSince(v, since)) {
                context.err << "kavrel fleet alarms: --since oczekuje daty (2026-12-08 14:00) albo czasu wstecz (2h, 7d)\n";
                return kExitUsage;
            }
        } else if (database.empty() && !a.starts_with("--")) {
            database = a;
        } else {
            context.err << "kavrel fleet alarms: nieoczekiwane \"" << a << "\"; oczekiwano FLOTA.db [--module NAZWA] "
                        << "[--since CZAS] [--json]\n";
            return kExitUsage;
        }
    }
    if (database.empty()) {
        context.err << "kavrel fleet alarms: oczekiwano bazy FLOTA.db [--module NAZWA] [--since CZAS] [--json]\n";
        return kExitUsage;
    }
    std::string error;
    const auto entries = alarms::buildTimeline(database, module, since, error);
    if (!error.empty()) {
        context.err << "kavrel fleet alarms: " << error << "\n";
        return kExitFailure;
    }
    std::ostringstream out;
    if (json) {
        out << "[";
        for (std::size_t i = 0; i < entries.size(); ++i) {
            const auto& e = entries[i];
            out << (i ? ",\n " : "") << "{\"time\":" << jsonString(utcText(WallTime(std::chrono::milliseconds(e.timeMs))))
                << ",\"module\":" << jsonString(e.module) << ",\"source\":" << (e.fromModule ? "\"module\"" : "\"alarm\"")
                << ",\"what\":" << jsonString(e.what);
            if (!e.fromModule)
                out << ",\"state\":" << jsonString(e.state) << ",\"values\":" << (e.detail.empty() ? "{}" : e.detail)
                    << ",\"self_reported\":" << (e.selfReported ? "true" : "false");
            else
                out << ",\"text\":" << jsonString(e.detail);
            out << "}";
        }
        out << "]\n";
    } else {
        if (entries.empty()) out << "brak zdarzeń\n";
        for (const auto& e : entries) {
            out << localText(e.timeMs) << "  " << (e.module.empty() ? "(flota)" : e.module) << "  ";
            if (e.fromModule) out << "moduł: " << e.what << (e.detail.empty() ? "" : " " + e.detail);
            else
                out << "alarm: " << e.what << ": " << stateLabel(e.state) << " " << e.detail
                    << (e.selfReported ? " (moduł powiadamia sam)" : "");
            out << "\n";
        }
    }
    context.out << out.str();
    return kExitOk;
}

} // namespace kavrel::cli
