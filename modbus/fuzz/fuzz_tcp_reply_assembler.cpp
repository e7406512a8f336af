// The TCP reply assembler on arbitrary bytes in arbitrary chunks: bounded, and a reply it
// completes carries our header and exactly the length its function and byte count need.
#include "common/byte_order.h"
#include "modbus/fuzz/fuzz_chunks.h"
#include "modbus/tcp_reply_assembler.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzInput in;
    if (!in.take(data, size)) return 0;
    const uint16_t transaction = static_cast<uint16_t>(in.seed & 0x3);
    TcpReplyAssembler a;
    a.start({in.address, in.function, transaction, 0});
    long decided = 0;
    in.feed([&](const uint8_t *chunk, int n, int pos) {
        a.append(chunk, n);
        for (AssemblyOutcome o; (o = a.next()) != AssemblyOutcome::Incomplete;) {
            const uint8_t *f = a.frame();
            const int len = a.frameLength();
            if (len < 1 || len > kMaxAssembledBytes) std::abort();
            decided += len;
            const bool ours = len >= 8 && GetWordBE(f) == transaction && GetWordBE(f + 2) == 0 &&
                GetWordBE(f + 4) == len - 6 && f[6] == in.address;
            switch (o) {
            case AssemblyOutcome::Complete:
                if (!ours || f[7] != in.function) std::abort();
                if ((f[7] == 3 || f[7] == 4) && len != 9 + f[8]) std::abort();
                if (f[7] == 16 && len != 12) std::abort();
                break;
            case AssemblyOutcome::Exception:
                if (!ours || len != 9 || !(f[7] & 0x80)) std::abort();
                break;
            case AssemblyOutcome::BadLength:
            case AssemblyOutcome::BadFunction:
                if (!ours) std::abort();
                break;
            case AssemblyOutcome::Refused:
                if (a.refuseReason() == RefuseReason::None) std::abort();
                break;
            default:
                std::abort();
            }
        }
        // Every byte is either decided on or still held.
        if (a.held() > kMaxAssembledBytes || decided + a.held() > pos) std::abort();
    });
    return 0;
}
