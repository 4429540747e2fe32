/*
 * Words an ending or a failed call on top of the term tables, and gives plain-named wrappers for
 * an enum's stored key.
 */
#include "records/vocabulary.h"

namespace records {

QString errorWords(int code, const QString& description)
{
    // The description goes in last, so a %1 inside it is not taken as a placeholder.
    return QStringLiteral("error %1: %2").arg(code).arg(description);
}

QString endingText(const Ending& ending)
{
    switch (ending.kind) {
    case Ending::Kind::FatalError:
        return QStringLiteral("ended by ") + errorWords(ending.code, ending.description);
    case Ending::Kind::Signal:
        return QStringLiteral("ended by %1").arg(ending.signalName);
    case Ending::Kind::NoBoard:
        // Without a description the bare title is used, so no colon is left dangling.
        if (!ending.description.isEmpty())
            return titleOf(ending.kind) + QStringLiteral(": ") + ending.description;
        break;
    case Ending::Kind::Completed:
    case Ending::Kind::WindowClosed:
        break;
    }
    return titleOf(ending.kind);
}

QString verdictName(Verdict verdict)
{
    return keyOf(verdict);
}

QString testName(Test test)
{
    return keyOf(test);
}

QString stageName(Stage stage)
{
    return keyOf(stage);
}

QString endingName(Ending::Kind kind)
{
    return keyOf(kind);
}

} // namespace records
