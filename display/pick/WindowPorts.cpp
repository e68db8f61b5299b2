// The ports' batch implementations and the queue of answers given ahead.
#include "display/pick/WindowPorts.h"

#include "foundation/SpTmsgLOG.h"

// Stands in for a window: questions and file choices are settled from one shared first-in,
// first-out queue in `windowPorts`, while prompts and dialog state are only stored in these global
// objects. Each box or file request uses up one queued answer, so answers must be pushed in the
// order the requests come.
SpTbatchPROMPT batchPrompt;
SpTbatchMESSAGES batchMessages;
SpTbatchFILES batchFiles;
SpTbatchVIEW batchView;
SpTbatchINPUTdialogs batchInputDialogs;
SpTwindowPORTS windowPorts{&batchPrompt, &batchMessages, &batchFiles, &batchView, &batchInputDialogs, {}};

namespace {

bool answerIs(const SpTwstr& answer, const char16_t* word)
{
    return answer.equalsText(word);
}

void logBoxText(const char16_t* text)
{
    msgLog.appendText(text);
    msgLog.endLine();
}

} // namespace

bool SpTanswerQUEUE::take(SpTwstr& answer)
{
    // An empty queue leaves the caller's string untouched.
    if (answers.empty()) return false;
    answer = answers.front();
    answers.pop_front();
    return true;
}

void SpTbatchPROMPT::setStatusBarText(const char16_t* text)
{
    this->text = SpTwstr(text ? text : u"");
}

int32_t SpTbatchMESSAGES::askYesNo(const char16_t* text)
{
    logBoxText(text);
    SpTwstr answer;
    // Any other queued word, such as "ok", is used up too and counts as Yes.
    if (windowPorts.answers.take(answer) && (answerIs(answer, u"no") || answerIs(answer, u"cancel"))) return kAnswerNo;
    return kAnswerYes;
}

void SpTbatchMESSAGES::showWarning(const char16_t* text)
{
    logBoxText(text);
    SpTwstr answer;
    // The answer is discarded, but taking it keeps later answers lined up with their boxes.
    windowPorts.answers.take(answer);
}

bool SpTbatchFILES::chooseFile(bool, const char16_t*, const char16_t*, SpTwstr& path)
{
    SpTwstr answer;
    // An empty answer also cancels, and path then keeps its old value.
    if (!windowPorts.answers.take(answer) || answer.isEmpty() || answerIs(answer, u"cancel")) return false;
    path = answer;
    return true;
}

void SpTbatchINPUTdialogs::show(int32_t dialogId, const char16_t* text)
{
    // One dialog is remembered at a time: after 161 then 162, disabling or destroying 161 changes
    // nothing.
    shown = dialogId;
    enabled = true;
    caption = SpTwstr(text ? text : u"");
}

void SpTbatchINPUTdialogs::disable(int32_t dialogId)
{
    if (shown == dialogId) enabled = false;
}

void SpTbatchINPUTdialogs::destroy(int32_t dialogId)
{
    if (shown != dialogId) return;
    shown = 0;
    enabled = false;
    caption = SpTwstr();
}

void useBatchPorts()
{
    windowPorts.prompt = &batchPrompt;
    windowPorts.messages = &batchMessages;
    windowPorts.files = &batchFiles;
    windowPorts.view = &batchView;
    windowPorts.inputDialogs = &batchInputDialogs;
    // Leftover answers would otherwise settle the next run's first boxes.
    windowPorts.answers.clear();
}

void setStatusBarText(const char16_t* text)
{
    if (windowPorts.prompt) windowPorts.prompt->setStatusBarText(text);
}
