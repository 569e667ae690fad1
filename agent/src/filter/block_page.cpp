#include "filter/block_page.h"

namespace twk::agent {
namespace {

constexpr std::string_view kStyle = R"(
  :root { color-scheme: light dark; }
  body { margin: 0; min-height: 100vh; display: flex; align-items: center; justify-content: center;
         font-family: Outfit, -apple-system, "Segoe UI", Roboto, sans-serif;
         background: linear-gradient(160deg, #eef2f7, #dfe7f1); color: #22303f; }
  main { max-width: 34rem; padding: 3rem 2.5rem; border-radius: 20px; background: rgba(255,255,255,.78);
         box-shadow: 0 12px 30px rgba(0,0,0,.08); text-align: center; }
  h1 { font-weight: 300; font-size: 1.9rem; margin: 0 0 1rem; }
  p { line-height: 1.55; margin: .6rem 0; }
  .intent { font-size: 1.15rem; font-weight: 500; color: #3b5b86; }
  .site { font-family: ui-monospace, Menlo, monospace; opacity: .75; word-break: break-all; }
  @media (prefers-color-scheme: dark) {
    body { background: linear-gradient(160deg, #141a22, #1d2633); color: #dbe4ee; }
    main { background: rgba(30,38,50,.82); }
    .intent { color: #9dbbe3; }
  })";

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

std::string renderBlockPage(std::string_view intent, std::string_view site) {
  std::string content = "<h1>Take a breath &mdash; you are in a focus session</h1>";
  if (!intent.empty()) {
    content +=
        "<p>You set this time aside for</p><p class=\"intent\">" + htmlEscape(intent) + "</p>";
  }
  content += "<p class=\"site\">" + htmlEscape(site) + " is paused until your session ends.</p>";
  content += "<p>It will be here when you are done.</p>";
  return page("Paused during your focus session", content);
}

std::string renderErrorPage(std::string_view title, std::string_view detail) {
  std::string content = "<h1>" + htmlEscape(title) + "</h1><p>" + htmlEscape(detail) + "</p>";
  return page(title, content);
}

}  // namespace twk::agent
