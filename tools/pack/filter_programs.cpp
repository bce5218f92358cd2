// The seven standard filters written as filter programs.
//
// Each program does exactly what the native routine of its kind does, for
// every block and every register value a record can set, so tests can run
// both and compare. Entry state: R0..R6 as the record set them (R3 =
// 0x3C000, R4 = block length, R6 = block position in the output), R7 = top
// of the stack; the block at address 0. Sizes are compared unsigned against
// the limits, which also turns negative sizes away.
#include "tools/pack/filter_assembler.h"

#include "unpack/standard_filters.h"

namespace {

// Each 0xE8 byte below size - 4 takes the 32-bit value after it as an absolute target and rewrites
// it relative to r5, the operand's offset in the output (block position plus R6). Targets in [0,
// 0x1000000) become target - r5. A negative target becomes target + 0x1000000 only when target +
// r5 is not negative, and any other value stays. The scan then steps over the four operand bytes.
// Example: 0xE8 at position 10 with R6 = 100 gives r5 = 111, so target 500 becomes 389 and target
// -50 becomes 0xFFFFCE, while target -200 stays because 111 - 200 is negative.
const char kX86Call[] = R"(
        cmp r4, 0x3C000
        jae done
        cmp r4, 5
        jb done
        mov r2, r4
        sub r2, 4            ; bytes at or past size - 4 are not examined
        mov r0, 0            ; position
next:   cmp r0, r2
        jae done
        movzx r1, [r0]
        inc r0
        cmp r1, 0xE8
        jnz next
convert:
        mov r5, r0
        add r5, r6           ; offset in the output
        mov r1, [r0]         ; absolute target
        test r1, r1
        js negative
        cmp r1, 0x1000000
        jae skip
        sub r1, r5
        mov [r0], r1
        jmp skip
negative:
        add r5, r1
        js skip
        add r1, 0x1000000
        mov [r0], r1
skip:   add r0, 4
        jmp next
done:
)";

// Same conversion as kX86Call, except that both 0xE8 and 0xE9 start an operand; every other byte
// is passed over one at a time.
const char kX86CallJump[] = R"(
        cmp r4, 0x3C000
        jae done
        cmp r4, 5
        jb done
        mov r2, r4
        sub r2, 4
        mov r0, 0
next:   cmp r0, r2
        jae done
        movzx r1, [r0]
        inc r0
        cmp r1, 0xE8
        jz convert
        cmp r1, 0xE9
        jnz next
convert:
        mov r5, r0
        add r5, r6
        mov r1, [r0]
        test r1, r1
        js negative
        cmp r1, 0x1000000
        jae skip
        sub r1, r5
        mov [r0], r1
        jmp skip
negative:
        add r5, r1
        js skip
        add r1, 0x1000000
        mov [r0], r1
skip:   add r0, 4
        jmp next
done:
)";

// Works on 16-byte bundles at positions below size - 21; R6 >> 4 is the first bundle's number and
// r6 counts up from it. The low five bits of a bundle's first byte, when 16 or more, pick three
// mask bits, one per slot, the slots starting at bits 5, 46 and 87. In a marked slot whose 4-bit
// field at slot bit + 37 is 5, the 20-bit field at slot bit + 13 has the bundle number subtracted
// mod 2^20, with the other bits of that word kept. r2, r5 and r3 are pushed because that rewrite
// borrows them.
const char kIa64Branch[] = R"(
        cmp r4, 0x3C000
        jae done
        cmp r4, 22
        jb done
        mov r2, r4
        sub r2, 21           ; bundle limit
        shr r6, 4            ; bundle number
        mov r0, 0            ; bundle position
bundle: cmp r0, r2
        jae done
        movzx r1, [r0]
        and r1, 0x1F
        sub r1, 16
        js next
        shr r1, 1
        mul r1, 3
        mov r5, 0x104E34     ; slot masks per template pair, 3 bits each
        shr r5, r1
        and r5, 7
        jz next
        mov r3, 5            ; first bit of slot 0
slot:   test r5, 1
        jz nextslot
        mov r1, r3
        add r1, 37           ; opcode field of the slot
        mov r4, r1
        shr r4, 3
        add r4, r0
        mov r4, [r4]
        and r1, 7
        shr r4, r1
        and r4, 15
        cmp r4, 5
        jnz nextslot
        push r2
        push r5
        push r3
        mov r1, r3
        add r1, 13           ; 20-bit target field
        mov r4, r1
        shr r4, 3
        add r4, r0
        and r1, 7
        mov r2, [r4]
        mov r5, r2
        shr r5, r1
        sub r5, r6
        and r5, 0xFFFFF
        shl r5, r1
        mov r3, 0xFFFFF
        shl r3, r1
        not r3
        and r2, r3
        or r2, r5
        mov [r4], r2
        pop r3
        pop r5
        pop r2
nextslot:
        shr r5, 1
        add r3, 41
        cmp r3, 128
        jb slot
next:   add r0, 16
        inc r6
        jmp bundle
done:
)";

// Splits the block into R0 interleaved channels written after it, at [size, 2 size), which is why
// size must stay below 0x1E000. The source is read in order: its first bytes fill channel 0 at
// size, size + R0, and so on, then channel 1 starts at size + 1. Each output byte is the channel's
// previous output byte (0 at first) minus the source byte, byte-wide. Example: with R0 = 3 and
// size 9, source bytes 0..2 go to 9, 12, 15 and bytes 3..5 go to 10, 13, 16. When R0 is 0, nothing
// is written, but the size is stored at 0x3C020 either way.
const char kByteDelta[] = R"(
        mov [0x3C020], r4    ; output follows the block
        cmp r4, 0x1E000
        jae done
        test r0, r0
        js done
        mov r3, r4
        add r3, r4           ; end of the output
        mov r1, 0            ; source
        mov r2, 0            ; channel
chan:   cmp r2, r0
        jae done
        cmp r2, r4
        jae done
        mov r5, r4
        add r5, r2           ; destination
        mov r6, 0            ; previous byte
inner:  cmp r5, r3
        jae nextchan
        sub.b r6, [r1]
        inc r1
        mov.b [r5], r6
        add r5, r0
        jmp inner
nextchan:
        inc r2
        jmp chan
done:
)";

// R0 - 3 is the width and R1, which must be below 3 unsigned, is the start of pass 2; otherwise 0
// is stored at 0x3C020. Each colour walks every third output byte. A byte whose up position is
// below 3 is the colour's previous byte minus the source byte. Otherwise the prediction is left if
// pa <= pb and pa <= pc, else up if pb <= pc, else up-left. Example: left 100, up 110, up-left 105
// give pa 5, pb 5, pc 0, so 105. Pass 2 adds each byte at +1 to those at +0 and +2. The ret at
// done keeps execution out of abs6.
const char kPixelPredict[] = R"(
        mov [0x3C020], r4
        cmp r4, 0x1E000
        jae done
        sub r0, 3            ; width
        js unchanged
        cmp r1, 3
        jae unchanged
        push r1              ; red offset, for the second pass
        mov r1, 0            ; source
        mov r2, 0            ; colour
colour: mov r3, r2           ; i
        mov r5, 0            ; previous byte of this colour
pixel:  cmp r3, r4
        jae nextcolour
        mov r6, r3
        sub r6, r0           ; up = i - width
        js plain
        cmp r6, 3
        jb plain
        push r2
        push r1
        add r6, r4
        movzx r1, [r6]       ; up
        movzx r2, [r6-3]     ; up-left
        mov r6, r1
        sub r6, r2
        call abs6
        push r6              ; pa = |up - upleft|
        mov r6, r5
        sub r6, r2
        call abs6
        push r6              ; pb = |left - upleft|
        mov r6, r5
        add r6, r1
        sub r6, r2
        sub r6, r2
        call abs6            ; pc = |left + up - 2 upleft|
        cmp [r7+4], [r7]
        ja notleft
        cmp [r7+4], r6
        ja notleft
        jmp chosen           ; the left byte
notleft:
        cmp [r7], r6
        ja upleft
        mov r5, r1
        jmp chosen
upleft: mov r5, r2
chosen: add r7, 8
        pop r1
        pop r2
plain:  sub.b r5, [r1]
        inc r1
        mov r6, r4
        add r6, r3
        mov.b [r6], r5
        add r3, 3
        jmp pixel
nextcolour:
        inc r2
        cmp r2, 3
        jb colour
        pop r3               ; red offset
        cmp r4, 3
        jb done
        mov r2, r4
        sub r2, 2
        mov r6, r4
        add r6, r3
pass2:  cmp r3, r2
        jae done
        movzx r1, [r6+1]     ; green
        add.b [r6], r1
        add.b [r6+2], r1
        add r3, 3
        add r6, 3
        jmp pass2
unchanged:
        mov [0x3C020], 0     ; the block passes unchanged
done:   ret
abs6:   test r6, r6
        jns absdone
        neg r6
absdone:
        ret
)";

// State per channel in a scratch area (offsets from R3 = 0x3E000):
// 0 channel, 4 last, 8 slope, 12 e1, 16 e2, 20 e3, 24 w1, 28 w2, 32 w3,
// 36 n, 40..64 the seven error sums.
const char kSamplePredict[] = R"(
        mov [0x3C020], r4
        cmp r4, 0x1E000
        jae done
        test r0, r0
        js done
        mov r3, 0x3E000
        mov r1, 0            ; source
        mov [r3], 0
channel:
        mov r2, [r3]
        cmp r2, r0
        jae done
        cmp r2, r4
        jae done
        mov r6, r3
        add r6, 4
clear:  mov [r6], 0
        add r6, 4
        cmp r6, 0x3E044
        jb clear
sample: cmp r2, r4
        jae nextchannel
        mov [r3+20], [r3+16]
        mov r5, [r3+8]
        sub r5, [r3+12]
        mov [r3+16], r5
        mov [r3+12], [r3+8]
        mov r5, [r3+4]
        shl r5, 3
        mov r6, [r3+24]
        mul r6, [r3+12]
        add r5, r6
        mov r6, [r3+28]
        mul r6, [r3+16]
        add r5, r6
        mov r6, [r3+32]
        mul r6, [r3+20]
        add r5, r6
        shr r5, 3
        and r5, 0xFF         ; predicted
        movzx r6, [r1]       ; current source byte
        inc r1
        sub r5, r6
        and r5, 0xFF
        push r6
        mov r6, r4
        add r6, r2
        mov.b [r6], r5
        mov r6, r5
        sub r6, [r3+4]
        movsx r6, r6
        mov [r3+8], r6       ; slope
        mov [r3+4], r5       ; last
        pop r6
        movsx r6, r6
        shl r6, 3            ; v
        mov r5, r6
        call abs5
        add [r3+40], r5
        mov r5, r6
        sub r5, [r3+12]
        call abs5
        add [r3+44], r5
        mov r5, r6
        add r5, [r3+12]
        call abs5
        add [r3+48], r5
        mov r5, r6
        sub r5, [r3+16]
        call abs5
        add [r3+52], r5
        mov r5, r6
        add r5, [r3+16]
        call abs5
        add [r3+56], r5
        mov r5, r6
        sub r5, [r3+20]
        call abs5
        add [r3+60], r5
        mov r5, r6
        add r5, [r3+20]
        call abs5
        add [r3+64], r5
        test [r3+36], 31
        jnz counted
        mov r5, [r3+40]
        mov r6, 0
        cmp [r3+44], r5
        jae min2
        mov r5, [r3+44]
        mov r6, 1
min2:   cmp [r3+48], r5
        jae min3
        mov r5, [r3+48]
        mov r6, 2
min3:   cmp [r3+52], r5
        jae min4
        mov r5, [r3+52]
        mov r6, 3
min4:   cmp [r3+56], r5
        jae min5
        mov r5, [r3+56]
        mov r6, 4
min5:   cmp [r3+60], r5
        jae min6
        mov r5, [r3+60]
        mov r6, 5
min6:   cmp [r3+64], r5
        jae minfound
        mov r6, 6
minfound:
        mov [r3+40], 0
        mov [r3+44], 0
        mov [r3+48], 0
        mov [r3+52], 0
        mov [r3+56], 0
        mov [r3+60], 0
        mov [r3+64], 0
        test r6, r6
        jz counted
        mov r5, r6
        dec r5
        shr r5, 1
        shl r5, 2
        add r5, r3
        add r5, 24           ; the weight j moves
        test r6, 1
        jz increase
        mov r6, [r5]
        add r6, 16
        js counted
        dec [r5]
        jmp counted
increase:
        mov r6, [r5]
        sub r6, 16
        jns counted
        inc [r5]
counted:
        inc [r3+36]
        add r2, r0
        jmp sample
nextchannel:
        inc [r3]
        jmp channel
done:   ret
abs5:   test r5, r5
        jns absdone
        neg r5
absdone:
        ret
)";

// Writes the output after the block. A byte 2 followed by 2 gives 2, and a 2 followed by any other
// byte b gives b - 32, byte-wide; all other bytes are copied. The output length goes to 0x3C01C
// and the size to 0x3C020. A negative size stores length 0 without copying anything, and a size of
// 0x1E000 or more stores neither. Example: 41 02 02 02 61 becomes 41 02 41, length 3.
const char kEscapedCase[] = R"(
        test r4, r4
        js finish            ; nothing to copy, but the sizes are written
        cmp r4, 0x1E000
        jae done
        mov r1, 0            ; source
        mov r2, r4           ; destination
loop:   cmp r1, r4
        jae sizes
        movzx r5, [r1]
        inc r1
        cmp r5, 2
        jnz store
        movzx r5, [r1]
        inc r1
        cmp r5, 2
        jz store
        sub.b r5, 32
store:  mov.b [r2], r5
        inc r2
        jmp loop
finish: mov r2, r4
sizes:  sub r2, r4
        mov [0x3C01C], r2
        mov [0x3C020], r4
done:
)";

// Short versions of the x86 filters for the code the compressor writes:
// they fit, with the free bytes that carry the signature, into the length
// the recognition table demands, and they are exact for the records the
// compressor writes (block length 5 .. 0x3BFFF, R0..R2 left at 0), so a
// decoder that interpreted them would still restore the data.
const char kX86CallShort[] = R"(
        mov r2, r4
        sub r2, 4
        mov r3, 1
        shl r3, 24
next:   cmp r0, r2
        jae done
        movzx r1, [r0]
        inc r0
        cmp.b r1, 0xE8
        jnz next
        mov r5, r0
        add r5, r6
        mov r1, [r0]
        test r1, r1
        js negative
        cmp r1, r3
        jae skip
        sub r1, r5
        jmp store
negative:
        add r5, r1
        js skip
        add r1, r3
store:  mov [r0], r1
skip:   add r0, 4
        jmp next
done:
)";

// Like kX86CallShort, but sub.b folds the two opcode tests into one unsigned compare: 0xE8 leaves
// 0, 0xE9 leaves 1, and every other byte wraps to 2 or more. The limit 0x1000000 is built in r3 as
// 1 << 24, and the scan starts from R0 as given, without the size checks of kX86CallJump.
const char kX86CallJumpShort[] = R"(
        mov r2, r4
        sub r2, 4
        mov r3, 1
        shl r3, 24
next:   cmp r0, r2
        jae done
        movzx r1, [r0]
        inc r0
        sub.b r1, 0xE8
        cmp r1, 1
        ja next
        mov r5, r0
        add r5, r6
        mov r1, [r0]
        test r1, r1
        js negative
        cmp r1, r3
        jae skip
        sub r1, r5
        jmp store
negative:
        add r5, r1
        js skip
        add r1, r3
store:  mov [r0], r1
skip:   add r0, 4
        jmp next
done:
)";

}  // namespace

// Maps a kind to its full program text; an unknown kind gives nullptr.
const char* StandardFilterSource(int32_t kind) {
  switch (kind) {
    case X86Call: return kX86Call;
    case X86CallJump: return kX86CallJump;
    case Ia64Branch: return kIa64Branch;
    case ByteDelta: return kByteDelta;
    case PixelPredict: return kPixelPredict;
    case SamplePredict: return kSamplePredict;
    case EscapedCase: return kEscapedCase;
    default: return nullptr;
  }
}

// Returns an empty vector when StandardFilterSignature has no signature for the kind. Otherwise
// the length and CRC it gives are passed to the assembler together with the source: the short
// program for the two x86 kinds and the full one for the others.
std::vector<uint8_t> StandardFilterCode(int32_t kind) {
  uint32_t length = 0, crc = 0;
  if (!StandardFilterSignature(kind, &length, &crc)) return {};
  const char* source = kind == X86Call       ? kX86CallShort
                       : kind == X86CallJump ? kX86CallJumpShort
                                             : StandardFilterSource(kind);
  FilterAssembly full = AssembleFilterWithSignature(source, length, crc);
  if (full.error.empty()) return full.code;
  // The program is longer than the signature allows: the code is then only
  // a signature (a bare RET) and works through recognition alone.
  FilterAssembly bare = AssembleFilterWithSignature("ret", length, crc);
  return bare.code;
}
