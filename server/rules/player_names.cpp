#include "server/rules/player_names.h"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/uspoof.h>

namespace {

constexpr int kNameCharactersMax = 16;

// Configured once, then only read: ICU's checks are safe from many threads.
const USpoofChecker* SpoofChecker() {
    static USpoofChecker* checker = [] {
        UErrorCode status = U_ZERO_ERROR;
        USpoofChecker* made = uspoof_open(&status);
        // One script or an accepted mix, nothing invisible stacked, one
        // kind of digits, no mark hidden over a letter that has it.
        uspoof_setChecks(made,
                         USPOOF_RESTRICTION_LEVEL | USPOOF_INVISIBLE | USPOOF_MIXED_NUMBERS |
                             USPOOF_HIDDEN_OVERLAY,
                         &status);
        uspoof_setRestrictionLevel(made, USPOOF_HIGHLY_RESTRICTIVE);
        return U_SUCCESS(status) ? made : nullptr;
    }();
    return checker;
}

// Letters that draw nothing though no property says they are ignorable.
bool DrawsNothing(UChar32 c) {
    return c == 0x2800                                                   // braille pattern blank
           || c == 0x3164 || c == 0xFFA0                                 // Hangul fillers
           || c == 0x115F || c == 0x1160 || c == 0x17B4 || c == 0x17B5;  // and Khmer's
}

const char* RefusedCharacter(UChar32 c) {
    switch (u_charType(c)) {
        case U_CONTROL_CHAR:
        case U_FORMAT_CHAR:
        case U_LINE_SEPARATOR:
        case U_PARAGRAPH_SEPARATOR:
        case U_SURROGATE:
        case U_PRIVATE_USE_CHAR:
        case U_UNASSIGNED:
            return "the name holds a control, format or unassigned character";
        case U_SPACE_SEPARATOR:
            if (c != 0x20)
                return "the name holds a space other than the ordinary one (U+0020)";
            break;
        default:
            break;
    }
    if (u_hasBinaryProperty(c, UCHAR_DEFAULT_IGNORABLE_CODE_POINT) || DrawsNothing(c))
        return "the name holds an invisible character";
    return nullptr;
}

// The first refused character's reason, or null.
const char* FirstRefused(const icu::UnicodeString& text) {
    for (int32_t i = 0; i < text.length(); i = text.moveIndex32(i, 1)) {
        if (const char* why = RefusedCharacter(text.char32At(i)))
            return why;
    }
    return nullptr;
}

}  // namespace

bool NormalisePlayerName(const std::string& raw, std::string& name, std::string& reason) {
    icu::UnicodeString text = icu::UnicodeString::fromUTF8(raw);
    // fromUTF8 turns malformed bytes into U+FFFD: compare round trips.
    std::string back;
    text.toUTF8String(back);
    if (back != raw) {
        reason = "the name is not valid UTF-8";
        return false;
    }
    // The ideographic space is the space a Japanese input method types: the
    // player meant an ordinary one. Other spaces are judged as typed (NFKC
    // would turn a no-break space into an ordinary one unseen).
    text.findAndReplace(icu::UnicodeString(static_cast<UChar32>(0x3000)), u" ");
    if (const char* why = FirstRefused(text)) {
        reason = why;
        return false;
    }
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfkc = icu::Normalizer2::getNFKCInstance(status);
    icu::UnicodeString normal = U_SUCCESS(status) ? nfkc->normalize(text, status) : text;
    const USpoofChecker* checker = SpoofChecker();
    if (U_FAILURE(status) || checker == nullptr) {
        reason = "the name cannot be checked";
        return false;
    }
    int32_t characters = normal.countChar32();
    if (characters < 1 || characters > kNameCharactersMax) {
        reason = "the name must be 1 to 16 characters";
        return false;
    }
    // Compatibility forms may unfold into what is refused (U+2474 into "(1)"
    // is fine, U+2028's kin are not).
    if (const char* why = FirstRefused(normal)) {
        reason = why;
        return false;
    }
    if (normal.charAt(0) == 0x20 || normal.charAt(normal.length() - 1) == 0x20) {
        reason = "the name begins or ends with a space";
        return false;
    }
    if (normal.indexOf(u"  ", 2, 0) >= 0) {
        reason = "the name holds two spaces in a row";
        return false;
    }
    int32_t failed = uspoof_check2UnicodeString(checker, normal, nullptr, &status);
    if (U_FAILURE(status)) {
        reason = "the name cannot be checked";
        return false;
    }
    if (failed & USPOOF_RESTRICTION_LEVEL) {
        reason = "the name mixes scripts (one script, or Japanese's kanji, kana and Latin)";
        return false;
    }
    if (failed & USPOOF_MIXED_NUMBERS) {
        reason = "the name mixes digits of different scripts";
        return false;
    }
    if (failed != 0) {
        reason = "the name holds marks that hide or repeat (invisible characters)";
        return false;
    }
    name.clear();
    normal.toUTF8String(name);
    return true;
}

std::string NameSkeleton(const std::string& name) {
    icu::UnicodeString folded = icu::UnicodeString::fromUTF8(name);
    folded.foldCase();
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString skeleton;
    const USpoofChecker* checker = SpoofChecker();
    if (checker != nullptr)
        uspoof_getSkeletonUnicodeString(checker, 0, folded, skeleton, &status);
    if (checker == nullptr || U_FAILURE(status))
        skeleton = folded;  // still one name per spelling
    std::string text;
    skeleton.toUTF8String(text);
    return text;
}
