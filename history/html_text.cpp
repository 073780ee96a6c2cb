/*
 * Copies text byte by byte, replacing the five characters HTML reads as markup or quotes; UTF-8
 * text passes unchanged, since no byte of its multibyte characters equals an ASCII one.
 */
#include "history/html_text.h"

std::string EscapeHtml(const std::string& text) {
    std::string out;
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
            default:
                out += c;
        }
    }
    return out;
}
