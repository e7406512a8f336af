// The RTU reply assembler on arbitrary bytes in arbitrary chunks: never reads or writes out of
// bounds, keeps its buffer bounded, and decides only on frames that are what it says they are.
#include "common/byte_order.h"
#include "modbus/crc.h"
#include "modbus/fuzz/fuzz_chunks.h"
#include "modbus/rtu_reply_assembler.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzInput in;
    if (!in.take(data, size)) return 0;
    RtuReplyAssembler a;
    const int expected = static_cast<int>(2 * (in.seed % 126) + 5);
    a.start({in.address, in.function, 1, expected});
    in.feed([&](const uint8_t *chunk, int n, int) {
        a.append(chunk, n);
        for (AssemblyOutcome o; (o = a.next()) != AssemblyOutcome::Incomplete;) {
            const uint8_t *f = a.frame();
            const int len = a.frameLength();
            if (len < 4 || len > kMaxAssembledBytes) std::abort();
            const bool crcOk = ModbusCrc16(f, static_cast<uint8_t>(len - 2)) == GetWordBE(f + len - 2);
            switch (o) {
            case AssemblyOutcome::Complete:
                if (!crcOk || f[0] != in.address || f[1] != in.function) std::abort();
                // Its own length, or the length asked for a function of no known length.
                if (rtuFrameLength(f, len) != len && !(rtuFrameLength(f, len) == 0 && len == expected))
                    std::abort();
                break;
            case AssemblyOutcome::Exception:
                if (!crcOk || len != 5 || f[0] != in.address || !(f[1] & 0x80)) std::abort();
                break;
            case AssemblyOutcome::BadCrc:
                if (crcOk) std::abort();
                break;
            case AssemblyOutcome::WrongAddress:
                if (!crcOk || f[0] == in.address) std::abort();
                break;
            case AssemblyOutcome::BadFunction:
                if (!crcOk || f[0] != in.address || f[1] == in.function) std::abort();
                break;
            default:
                std::abort();  // the RTU assembler makes no other decision
            }
        }
        if (a.held() > kMaxAssembledBytes) std::abort();
    });
    return 0;
}
