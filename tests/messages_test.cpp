// The catalogue of messages: a text for every id in each language, none
// empty, the same printf conversions in both, and the language the locale's
// variables choose.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "machine/cp866.h"
#include "machine/messages.h"

namespace {

constexpr message_language languages[] = {language_russian, language_english};

// The printf conversions of a text, in order ("%d%s"): what snprintf reads
// from its arguments. "%%" reads none.
std::string conversions(const char* text)
{
    std::string found;
    for (const char* at = std::strchr(text, '%'); at != nullptr; at = std::strchr(at, '%')) {
        const char* end = at + 1;
        while (*end != 0 && std::strchr("-+ #0123456789.lhz", *end) != nullptr) end++;
        if (*end != '%') found += std::string(at, end + 1 - at);
        at = *end != 0 ? end + 1 : end;
    }
    return found;
}

TEST(Messages, EveryIdHasATextInEachLanguageWithTheSameConversions)
{
    for (int id = 0; id < message_count; id++) {
        const char* russian = message_in(language_russian, static_cast<message_id>(id));
        const char* english = message_in(language_english, static_cast<message_id>(id));
        ASSERT_NE(russian, nullptr) << id;
        ASSERT_NE(english, nullptr) << id;
        EXPECT_NE(russian[0], 0) << id;
        EXPECT_NE(english[0], 0) << id;
        EXPECT_EQ(conversions(russian), conversions(english)) << id << ": " << english;
        EXPECT_STRNE(russian, english) << id;
    }
}

// A message's end says how it joins what follows: a line end (and a beep) or
// none; a translation that lost one would run two notices into one line.
TEST(Messages, BothLanguagesEndTheirMessagesAlike)
{
    for (int id = 0; id < message_count; id++) {
        std::string russian = message_in(language_russian, static_cast<message_id>(id));
        std::string english = message_in(language_english, static_cast<message_id>(id));
        EXPECT_EQ(russian.back() == '\n', english.back() == '\n') << id << ": " << english;
        EXPECT_EQ(russian.back() == '\a', english.back() == '\a') << id << ": " << english;
        EXPECT_EQ(russian.front() == ' ', english.front() == ' ') << id << ": " << english;
    }
}

TEST(Messages, ConversionsAreReadAsSnprintfReadsThem)
{
    EXPECT_EQ(conversions("(%d из 167) 100%% %s, %ld"), "%d%s%ld");
    EXPECT_EQ(conversions("none"), "");
}

TEST(Messages, TheEnglishTextsAreAsciiButForTheScreensOwnWordsAndKeys)
{
    const std::string screen_letters = "ЕеЗНАЧЕНИД"_cp866; // the exponent, the value bar, the yes key
    for (int id = 0; id < message_count; id++) {
        const char* english = message_in(language_english, static_cast<message_id>(id));
        for (const char* c = english; *c != 0; c++) {
            if (static_cast<unsigned char>(*c) < 0x80) continue;
            EXPECT_NE(screen_letters.find(*c), std::string::npos) << id << ": " << english;
        }
    }
}

TEST(Messages, TheLocaleVariablesChooseInTheirOrder)
{
    struct {
        const char* lc_all;
        const char* lc_messages;
        const char* lang;
        message_language expected;
    } const cases[] = {
        {nullptr, nullptr, nullptr, language_russian},          // nothing set: as always
        {nullptr, nullptr, "en_US.UTF-8", language_english},
        {nullptr, nullptr, "en_GB", language_english},
        {nullptr, nullptr, "en", language_english},
        {nullptr, nullptr, "en@boldquot", language_english},
        {nullptr, nullptr, "ru_RU.UTF-8", language_russian},
        {nullptr, nullptr, "de_DE.UTF-8", language_russian},    // neither: Russian, as before
        {nullptr, nullptr, "C", language_russian},
        {nullptr, nullptr, "POSIX", language_russian},
        {nullptr, nullptr, "C.UTF-8", language_russian},
        {nullptr, nullptr, "eng", language_russian},            // no English locale is named so
        {nullptr, nullptr, "", language_russian},
        {nullptr, "en_US.UTF-8", "ru_RU.UTF-8", language_english},  // LC_MESSAGES before LANG
        {nullptr, "ru_RU.UTF-8", "en_US.UTF-8", language_russian},
        {"ru_RU.UTF-8", "en_US.UTF-8", "en_US.UTF-8", language_russian}, // LC_ALL before both
        {"C", nullptr, "en_US.UTF-8", language_russian},
        {"en_US.UTF-8", "ru_RU.UTF-8", nullptr, language_english},
        {"", "", "en_US.UTF-8", language_english},               // an empty one counts as not set
    };
    for (const auto& c : cases)
        EXPECT_EQ(language_of_locale(c.lc_all, c.lc_messages, c.lang), c.expected)
            << (c.lc_all ? c.lc_all : "-") << " " << (c.lc_messages ? c.lc_messages : "-") << " "
            << (c.lang ? c.lang : "-");
}

TEST(Messages, TheLanguageChosenIsTheOneGiven)
{
    set_message_language(language_english);
    EXPECT_STREQ(message_text(msg_no_such_file), " No such file: ");
    set_message_language(language_russian);
    EXPECT_STREQ(message_text(msg_no_such_file), " Нет такого файла: "_cp866);
    for (message_language language : languages) EXPECT_NE(message_in(language, msg_help)[0], 0);
}

} // namespace
