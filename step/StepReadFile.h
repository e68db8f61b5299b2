// Sizing the instance table of a STEP read before the file is parsed.
#pragma once
#include <cstdint>
#include <string_view>

// The expected number of instances (at least 512; -1 when the file cannot be opened); sets the
// parse stage's total to the file size.
int32_t estimateInstanceCount(const char16_t* path);
// The estimate from the file size and the file's last bytes.
int32_t estimateInstanceCountFromTail(std::string_view tail, int64_t fileSize);

// The sending-system code and flag that a FILE_NAME's preprocessor version and originating
// system give (null texts match nothing); code 0 and a clear flag when no rule matches.
void detectStepSendingSystem(const char* preprocessorVersion, const char* originatingSystem, int32_t& code,
                             bool& flag);
