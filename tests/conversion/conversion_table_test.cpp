// SPDX-License-Identifier: MIT
// One table of readings, run alike on every platform the program is built for (Linux on amd64
// and arm64, Windows): each gives the same document, byte for byte.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "eeml_document.h"
#include "expected_texts.h"
#include "reading_field.h"
#include "run_error.h"

namespace {

// The document a run writes for a page whose line 20 holds `field` at characters 13 to 18, or
// "overflow" for a reading too large for the six-byte real.
std::string DocumentFor(std::string_view field) {
    const std::string line = "Temperature:" + std::string(field) + "</p>";
    try {
        const kt517::FieldValue value = kt517::ValueOfField(kt517::ReadingFieldOf(line), ".");
        return kt517::EemlDocument(kt517::EemlValueLine(value.text));
    } catch (const kt517::RunError &) {
        return "overflow";
    }
}

TEST(ConversionTable, ReadingsGiveTheseDocuments) {
    const struct {
        const char *field;
        const char *value; // nullptr: the reading overflows
    } cases[] = {
        {"72.5 F", "22.5"},       {" 72. F", "22.2"},        {"98.6 F", "37.0"},
        {" 212 F", "100.0"},      {"  32 F", "0.0"},         {" -40 F", "-40.0"},
        {"   0 F", "-17.8"},      {"31.9 F", "-0.1"},        {"0.05 F", "-17.8"},
        {"-4.9 F", "-20.5"},      {"9999 F", "5537.2"},      {"-999 F", "-572.8"},
        {"1E10 F", "5.555556E9"}, {"1E38 F", "5.555556E37"}, {"2E38 F", nullptr},
        {"-2E38F", "-1128.9"},    {"9E99 F", nullptr},       {"-9E9 F", "-5E9"},
        {"1E-9 F", "-17.8"},      {"1E-5 F", "-17.8"},       {"-460 F", "-273.3"},
        {"32.1 F", "0.1"},        {"31.95F", "-0.1"},        {".1E2 F", "-12.2"},
        {"5E-1 F", "-17.5"},      {"+.5e1F", "99.9"},        {"+5E1 F", "10.0"},
        {"  -0 F", "-17.8"},      {"72. F", "72. "},         {"21.5 C", "21.5"},
        {"72.5 f", "72.5"},       {"abcd F", "99.9"},        {"1e7  F", "99.9"},
        {" 1e7 F", "5555538.0"},  {"1E8 F", "1E8 "},         {" 1E8 F", "5.555554E7"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.field);
        EXPECT_EQ(DocumentFor(c.field), c.value ? ExpectedDocument(c.value) : "overflow");
    }
}

// Every four characters of number with the unit F, drawn from the characters numbers are made
// of: the documents of all 65,536, folded into one number, come out as on amd64.
TEST(ConversionTable, EveryFourCharacterReadingGivesTheSameDocumentsEverywhere) {
    constexpr std::string_view kCharacters = " +-.0123456789Ee";
    std::uint64_t digest = 0xCBF2'9CE4'8422'2325;
    const auto fold = [&](std::string_view bytes) {
        for (const char byte : bytes) {
            digest ^= static_cast<unsigned char>(byte);
            digest *= 0x100'0000'01B3;
        }
    };
    std::string field = "0000 F";
    for (const char a : kCharacters)
        for (const char b : kCharacters)
            for (const char c : kCharacters)
                for (const char d : kCharacters) {
                    field[0] = a;
                    field[1] = b;
                    field[2] = c;
                    field[3] = d;
                    fold(DocumentFor(field));
                }
    EXPECT_EQ(digest, std::uint64_t{0xF4F0'8376'DB47'C609});
}

} // namespace
