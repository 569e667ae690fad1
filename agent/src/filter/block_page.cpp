#include "filter/block_page.h"

#include <cctype>
#include <utility>

#include "proxy/http_message.h"
#include "twk/common/text.h"

namespace twk::agent {
namespace {

// The App's palette, so the page looks like the rest of Tarnwick in either theme.
constexpr std::string_view kStyle = R"(
  :root { color-scheme: light dark;
          --bg1: #E1ECE5; --bg2: #E7EFEA; --bg3: #EBF1ED; --surface: #F8FAF8; --border: #D0DCD5;
          --text: #1A2725; --text2: #3E4D4A; --muted: #5E6967; --accent: #1B775C;
          --shadow: rgba(26,39,37,.08); }
  @media (prefers-color-scheme: dark) {
    :root { --bg1: #0A2520; --bg2: #0E1E25; --bg3: #0B1518; --surface: #111B20; --border: #1E3340;
            --text: #E8F0F4; --text2: #9BB3C2; --muted: #7B93A0; --accent: #00D4AA;
            --shadow: rgba(11,18,21,.2); }
  }
  body { margin: 0; min-height: 100vh; display: flex; align-items: center; justify-content: center;
         font-family: Outfit, -apple-system, "Segoe UI", Roboto, sans-serif;
         background: linear-gradient(160deg, var(--bg1), var(--bg2) 55%, var(--bg3)); color: var(--text); }
  main { max-width: 34rem; padding: 3rem 2.5rem; border-radius: 20px; background: var(--surface);
         border: 1px solid var(--border); box-shadow: 0 12px 30px var(--shadow); text-align: center; }
  h1 { font-weight: 300; font-size: 1.9rem; margin: 0 0 1rem; }
  p { line-height: 1.55; margin: .6rem 0; color: var(--text2); }
  .reason { font-size: 1.05rem; color: var(--text); }
  .intent { font-size: 1.15rem; font-weight: 500; color: var(--accent); }
  .site { font-family: ui-monospace, Menlo, monospace; color: var(--muted); word-break: break-all; })";

struct CategoryLabel {
  std::string_view name;
  std::string_view label;
  bool plural;
};

// The labels the App shows for these categories.
constexpr CategoryLabel kCategoryLabels[] = {
    {"SOCIAL_MEDIA", "Social Media", false},
    {"DOOMSCROLLING", "Doomscrolling", false},
    {"NEWS", "News", false},
    {"VIDEO", "Video", false},
    {"GAMING", "Gaming", false},
    {"SHOPPING", "Shopping", false},
    {"GAMBLING", "Gambling", false},
    {"ADULT_CONTENT", "Adult Content", false},
    {"MUSIC", "Music", false},
    {"PODCASTS", "Podcasts", true},
    {"MESSAGING", "Messaging", false},
    {"WORK", "Work", false},
    {"ACADEMIC", "Academic", false},
};

// "studying" for a session of that one activity; "focus" for several or none.
std::string_view sessionWord(const std::vector<std::string>& activities) {
  static constexpr std::pair<std::string_view, std::string_view> kWords[] = {
      {"STUDYING", "studying"},
      {"WORKING", "working"},
      {"CREATIVE", "creative"},
      {"RELAXING", "relaxing"}};
  std::string_view word;
  for (const auto& a : activities) {
    std::string_view found;
    for (const auto& [mode, w] : kWords) {
      if (a == mode) found = w;
    }
    if (found.empty() || (!word.empty() && word != found)) return "focus";
    word = found;
  }
  return word.empty() ? "focus" : word;
}

// A category the App has no label for ("FOO_BAR") reads as "Foo bar".
std::string categoryPhrase(std::string_view name) {
  for (const auto& c : kCategoryLabels) {
    if (c.name == name) return std::string(c.label) + (c.plural ? " are" : " is");
  }
  std::string label;
  for (char ch : name) {
    if (ch == '_') {
      label += ' ';
    } else {
      label += static_cast<char>(label.empty() ? std::toupper(static_cast<unsigned char>(ch))
                                               : std::tolower(static_cast<unsigned char>(ch)));
    }
  }
  return (label.empty() ? std::string("This site") : label) + " is";
}

std::string page(std::string_view title, const std::string& content) {
  std::string html;
  html.reserve(2048 + content.size());
  html +=
      "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
      "<title>";
  html += htmlEscape(title);
  html += "</title><style>";
  html += kStyle;
  html += "</style></head><body><main>";
  html += content;
  html += "</main></body></html>\n";
  return html;
}

}  // namespace

std::string htmlEscape(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      case '\0':
        break;
      default:
        out += c;
    }
  }
  return out;
}

bool wantsBlockPage(const RequestKind& kind) {
  if (kind.method != "GET") return false;
  const std::string dest = common::asciiLower(kind.fetchDest);
  if (!dest.empty() && dest != "document" && dest != "iframe" && dest != "frame") return false;
  if (common::asciiLower(kind.requestedWith) == "xmlhttprequest") return false;
  const std::string accept = common::asciiLower(kind.accept);
  return accept.find("text/html") != std::string::npos &&
         accept.find("application/json") == std::string::npos;
}

std::string blockReasonText(std::string_view reason, const std::vector<std::string>& activities) {
  if (reason == "always-block") return "You chose to block this site.";
  constexpr std::string_view kCategory = "category:";
  const std::string subject = reason.starts_with(kCategory)
                                  ? categoryPhrase(reason.substr(kCategory.size()))
                                  : std::string("This site is");
  return subject + " blocked during this " + std::string(sessionWord(activities)) + " session.";
}

std::string timeLeftText(std::optional<std::int64_t> endsAt, std::int64_t now) {
  if (!endsAt) return {};
  const std::int64_t minutes = (*endsAt - now) / 60;
  if (minutes < 1) return "This session ends in less than a minute.";
  const auto count = [](std::int64_t n, std::string_view unit) {
    return std::to_string(n) + " " + std::string(unit) + (n == 1 ? "" : "s");
  };
  std::string text = "This session ends in ";
  if (minutes >= 60) {
    text += count(minutes / 60, "hour");
    if (minutes % 60 != 0) text += " " + count(minutes % 60, "minute");
  } else {
    text += count(minutes, "minute");
  }
  return text + ".";
}

std::string renderBlockPage(std::string_view intent, std::string_view site,
                            std::string_view reasonText, std::string_view timeLeft) {
  std::string content = "<h1>Take a breath &mdash; you are in a focus session</h1>";
  if (!reasonText.empty()) content += "<p class=\"reason\">" + htmlEscape(reasonText) + "</p>";
  if (!intent.empty()) {
    content +=
        "<p>You set this time aside for</p><p class=\"intent\">" + htmlEscape(intent) + "</p>";
  }
  content += "<p class=\"site\">" + htmlEscape(site) + " is paused until your session ends.</p>";
  if (!timeLeft.empty()) content += "<p class=\"time\">" + htmlEscape(timeLeft) + "</p>";
  content += "<p>It will be here when you are done.</p>";
  return page("Paused during your focus session", content);
}

std::string renderErrorPage(std::string_view title, std::string_view detail) {
  std::string content = "<h1>" + htmlEscape(title) + "</h1><p>" + htmlEscape(detail) + "</p>";
  return page(title, content);
}

}  // namespace twk::agent
