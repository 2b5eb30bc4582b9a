#pragma once

#include <string>

namespace quillon::engine {

// The texts a front end shows about continuing a run, in GBK.

// "已停止：已完成的 N 个宝贝已经保存，再次开始时可以接着采集" + "\r\n": the log
// line after a stop; `kept` items have their rows in the journal.
std::string stoppedRunLine(int kept);

// "上次的采集在第 N/M 个宝贝处中断，是否接着采集？"
std::string continueQuestion(int finished, int total);

// "另一个采集正在写入这个数据文件：" + path
std::string dataFileBusyMessage(const std::string& path);

// "无法接着上次的采集：" + why + "。可以重新开始。"
std::string cannotContinueMessage(const std::string& why);

// "采集记录无法创建，采集没有开始：" + reason
std::string journalNotCreatedMessage(const std::string& reason);

} // namespace quillon::engine
