/*
 * Builds the GBK texts shown about stopping, continuing and starting a run by joining fixed
 * phrases with numbers and the given text; a path is converted with pathToGbk, while `why` and
 * `reason` are appended unchanged, so callers pass them already in GBK.
 */
#include "engine/RunMessages.h"

#include "text/PathText.h"
#include "text/TextCodec.h"

namespace quillon::engine {

std::string stoppedRunLine(int kept) {
    return text::gbk("已停止：已完成的 ") + std::to_string(kept) +
           text::gbk(" 个宝贝已经保存，再次开始时可以接着采集\r\n");
}

std::string continueQuestion(int finished, int total) {
    return text::gbk("上次的采集在第 ") + std::to_string(finished) + "/" + std::to_string(total) +
           text::gbk(" 个宝贝处中断，是否接着采集？");
}

std::string dataFileBusyMessage(const std::string& path) {
    return text::gbk("另一个采集正在写入这个数据文件：") + text::pathToGbk(path);
}

std::string cannotContinueMessage(const std::string& why) {
    return text::gbk("无法接着上次的采集：") + why + text::gbk("。可以重新开始。");
}

std::string journalNotCreatedMessage(const std::string& reason) {
    return text::gbk("采集记录无法创建，采集没有开始：") + reason;
}

} // namespace quillon::engine
