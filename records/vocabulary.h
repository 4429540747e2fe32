#pragma once

#include "records/run_record.h"

#include <QString>
#include <QStringView>

#include <optional>

namespace records {

// How each enum of a record is named, in one place: the key a record stores, the title a
// report or a window gives it and the short title of a line, a row or a table cell.
template <typename Enum> struct Term
{
    Enum value;
    const char* key;
    const char* title;
    const char* shortTitle;
};

inline constexpr Term<Test> kTestTerms[] = {
    {Test::Led, "led", "LED Test", "LED"},
    {Test::SevenSegment, "display", "7-Segment Test", "Display"},
    {Test::Serial, "serial", "Serial Port Test", "Serial"},
    {Test::RunAll, "run_all", "Run All Tests", "Run All"}};

inline constexpr Term<Stage> kStageTerms[] = {
    {Stage::Led, "led", "LED Test", "LED"},
    {Stage::Button, "button", "Button Test", "Button"},
    {Stage::Dip, "dip", "DIP Test", "DIP"},
    {Stage::SevenSegment, "display", "7-Segment Test", "Display"},
    {Stage::Serial, "serial", "Serial Port Test", "Serial"}};

inline constexpr Term<Verdict> kVerdictTerms[] = {
    {Verdict::Pass, "pass", "Pass", "pass"},
    {Verdict::Fail, "fail", "Fail", "fail"},
    {Verdict::NotRun, "not_run", "Not run", "not run"}};

// An ending's title is its text where it has no details; endingText() gives it whole.
inline constexpr Term<Ending::Kind> kEndingTerms[] = {
    {Ending::Kind::Completed, "completed", "completed", "completed"},
    {Ending::Kind::WindowClosed, "window_closed", "window closed", "window closed"},
    {Ending::Kind::FatalError, "fatal_error", "ended by an error", "error"},
    {Ending::Kind::Signal, "signal", "ended by a signal", "signal"},
    {Ending::Kind::NoBoard, "no_board", "the board did not open, so nothing was tested",
     "no board"}};

inline constexpr const auto& termsOf(Test)
{
    return kTestTerms;
}
inline constexpr const auto& termsOf(Stage)
{
    return kStageTerms;
}
inline constexpr const auto& termsOf(Verdict)
{
    return kVerdictTerms;
}
inline constexpr const auto& termsOf(Ending::Kind)
{
    return kEndingTerms;
}

template <typename Enum> constexpr const Term<Enum>& termOf(Enum value)
{
    for (const Term<Enum>& term : termsOf(value)) {
        if (term.value == value)
            return term;
    }
    // Every enumerator has its row (the tests walk each table); this is the first one.
    return termsOf(value)[0];
}

template <typename Enum> QString keyOf(Enum value)
{
    return QLatin1String(termOf(value).key);
}
template <typename Enum> QString titleOf(Enum value)
{
    return QLatin1String(termOf(value).title);
}
template <typename Enum> QString shortTitleOf(Enum value)
{
    return QLatin1String(termOf(value).shortTitle);
}

// The value a stored key names, or none.
template <typename Enum> std::optional<Enum> fromKey(QStringView key)
{
    for (const Term<Enum>& term : termsOf(Enum{})) {
        if (key == QLatin1String(term.key))
            return term.value;
    }
    return std::nullopt;
}

// How a run ended, in the words every output gives it: "completed", "window closed",
// "ended by SIGTERM", "ended by error 19: ...", "the board did not open, so nothing was
// tested: ...".
QString endingText(const Ending& ending);

// A failed call's words inside a longer text: "error 19: No such device".
QString errorWords(int code, const QString& description);

} // namespace records
