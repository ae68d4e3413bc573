// DEFLATE streams from zlib (fixed and dynamic codes) and hand-made faulty ones.
#include "cart_fixtures.h"
#include "dumps/romzip.h"

namespace {

// Packs a DEFLATE bit stream: numbers LSB first, Huffman codes MSB first.
struct bit_writer {
    bytes out;
    int nbits = 0;
    void bit(int b) {
        if (nbits % 8 == 0) out.push_back(0);
        if (b) out.back() |= (uint8_t)(1 << (nbits % 8));
        nbits++;
    }
    void num(uint32_t v, int n) {
        for (int i = 0; i < n; i++) bit((v >> i) & 1);
    }
    void code(uint32_t c, int len) {
        for (int i = len - 1; i >= 0; i--) bit((c >> i) & 1);
    }
};

// Canonical codes for a set of lengths (RFC 1951 3.2.2).
std::vector<uint32_t> canonical(const std::vector<int>& lengths) {
    int count[16] = {};
    for (int l : lengths) count[l]++;
    count[0] = 0;
    uint32_t next[16] = {};
    uint32_t code = 0;
    for (int b = 1; b < 16; b++) {
        code = (code + count[b - 1]) << 1;
        next[b] = code;
    }
    std::vector<uint32_t> codes(lengths.size());
    for (size_t i = 0; i < lengths.size(); i++)
        if (lengths[i]) codes[i] = next[lengths[i]]++;
    return codes;
}

// Fixed-code literal/length symbol.
void fixed_sym(bit_writer& w, int s) {
    if (s < 144) w.code(0x30 + s, 8);
    else if (s < 256) w.code(0x190 + s - 144, 9);
    else if (s < 280) w.code(s - 256, 7);
    else w.code(0xC0 + s - 280, 8);
}

// Header of a dynamic block whose code-length code gives all 19 symbols 5 bits (symbol s
// is code s), followed by the given lit/dist lengths written as plain length symbols.
void dyn_header(bit_writer& w, int nlen, int ndist, const std::vector<int>& length_syms, bool final_block = true) {
    w.num(final_block, 1);
    w.num(2, 2);
    w.num(nlen - 257, 5);
    w.num(ndist - 1, 5);
    w.num(15, 4);  // 19 code-length lengths
    for (int i = 0; i < 19; i++) w.num(5, 3);
    for (int s : length_syms) w.code(s, 5);
}

int inflate(const bytes& in, size_t out_size, bytes* out = nullptr) {
    bytes buf(out_size + 1, 0xCC);
    int r = romzip_inflate(in.data(), in.size(), buf.data(), out_size);
    EXPECT_EQ(buf[out_size], 0xCC) << "wrote past the output";
    if (out) *out = bytes(buf.begin(), buf.begin() + out_size);
    return r;
}

} // namespace

TEST(Inflate, ZlibStreamsFixedDynamicAndStored) {
    REQUIRE_PYTHON();
    temp_dir dir;
    // Text-like data with long matches (up to the 32 KiB window) and incompressible noise.
    bytes data = pattern_bytes(70000);
    for (size_t i = 40000; i < 70000; i++) data[i] = data[i - 32768 + (i % 3)];
    for (size_t i = 0; i < 5000; i++) data[i] = "quill run "[i % 10];
    write_file(dir / "in.bin", data);
    for (const char* strategy : {"fixed", "default", "stored"}) {
        ASSERT_EQ(zipgen(std::string("deflate '") + (dir / "in.bin") + "' '" + (dir / "out.raw") + "' " + strategy), 0);
        bytes raw = read_file(dir / "out.raw");
        bytes out;
        EXPECT_EQ(inflate(raw, data.size(), &out), 1) << strategy;
        EXPECT_EQ(out, data) << strategy;
        // Exactly the given size: one byte more or less is a fault.
        EXPECT_EQ(inflate(raw, data.size() + 1), 0) << strategy;
        EXPECT_EQ(inflate(raw, data.size() - 1), 0) << strategy;
        // Every truncation of the stream is refused.
        for (size_t cut : {raw.size() - 1, raw.size() / 2, (size_t)1}) {
            bytes part(raw.begin(), raw.begin() + cut);
            EXPECT_EQ(inflate(part, data.size()), 0) << strategy << " cut " << cut;
        }
    }
}

TEST(Inflate, StoredBlocks) {
    bytes ok = {0x01, 0x05, 0x00, 0xFA, 0xFF, 'h', 'e', 'l', 'l', 'o'};
    bytes out;
    EXPECT_EQ(inflate(ok, 5, &out), 1);
    EXPECT_EQ(out, bytes({'h', 'e', 'l', 'l', 'o'}));
    bytes bad_nlen = ok;
    bad_nlen[3] = 0xFB;
    EXPECT_EQ(inflate(bad_nlen, 5), 0);
    bytes past_input(ok.begin(), ok.end() - 1);
    EXPECT_EQ(inflate(past_input, 5), 0);
    EXPECT_EQ(inflate(ok, 4), 0);  // runs past the output
    // A non-final empty block and nothing after it: input ends before a final block.
    EXPECT_EQ(inflate(bytes({0x00, 0x00, 0x00, 0xFF, 0xFF}), 0), 0);
    // Two blocks, the final one second.
    bytes two = {0x00, 0x02, 0x00, 0xFD, 0xFF, 'a', 'b', 0x01, 0x01, 0x00, 0xFE, 0xFF, 'c'};
    EXPECT_EQ(inflate(two, 3, &out), 1);
    EXPECT_EQ(out, bytes({'a', 'b', 'c'}));
}

TEST(Inflate, FixedCodeFaults) {
    EXPECT_EQ(inflate(bytes({0x07}), 0), 0);  // block type 3
    {
        bit_writer w;  // literal 'A', match length 3 at distance 1, end
        w.num(1, 1); w.num(1, 2);
        fixed_sym(w, 'A'); fixed_sym(w, 257); w.code(0, 5); fixed_sym(w, 256);
        bytes out;
        EXPECT_EQ(inflate(w.out, 4, &out), 1);
        EXPECT_EQ(out, bytes({'A', 'A', 'A', 'A'}));
        EXPECT_EQ(inflate(w.out, 3), 0);  // the match runs past the output
    }
    {
        bit_writer w;  // a match before any output: distance before the start
        w.num(1, 1); w.num(1, 2);
        fixed_sym(w, 257); w.code(0, 5); fixed_sym(w, 256);
        EXPECT_EQ(inflate(w.out, 3), 0);
    }
    {
        bit_writer w;  // 'A' then distance 2 with one byte written
        w.num(1, 1); w.num(1, 2);
        fixed_sym(w, 'A'); fixed_sym(w, 257); w.code(1, 5); fixed_sym(w, 256);
        EXPECT_EQ(inflate(w.out, 4), 0);
    }
    for (int sym : {286, 287}) {
        bit_writer w;
        w.num(1, 1); w.num(1, 2);
        fixed_sym(w, 'A'); fixed_sym(w, sym); w.code(0, 5); fixed_sym(w, 256);
        EXPECT_EQ(inflate(w.out, 4), 0) << sym;
    }
    for (int dsym : {30, 31}) {
        bit_writer w;
        w.num(1, 1); w.num(1, 2);
        fixed_sym(w, 'A'); fixed_sym(w, 257); w.code(dsym, 5); fixed_sym(w, 256);
        EXPECT_EQ(inflate(w.out, 4), 0) << dsym;
    }
    {
        bit_writer w;  // a literal beyond the given size
        w.num(1, 1); w.num(1, 2);
        fixed_sym(w, 'A'); fixed_sym(w, 'B'); fixed_sym(w, 256);
        EXPECT_EQ(inflate(w.out, 1), 0);
    }
}

TEST(Inflate, DynamicBlockFaults) {
    // A working dynamic block: 'A' and 256 coded, 'A' with 1 bit and 256 with 2 bits (an
    // incomplete code, which is accepted), no distance codes.
    auto lengths_for = [](std::vector<int> lit) {
        std::vector<int> syms;
        for (int l : lit) syms.push_back(l);
        syms.push_back(0);  // the one distance length
        return syms;
    };
    std::vector<int> lit(257, 0);
    lit['A'] = 1;
    lit[256] = 2;
    std::vector<uint32_t> codes = canonical(lit);
    {
        bit_writer w;
        dyn_header(w, 257, 1, lengths_for(lit));
        w.code(codes['A'], 1); w.code(codes['A'], 1); w.code(codes[256], 2);
        bytes out;
        EXPECT_EQ(inflate(w.out, 2, &out), 1);
        EXPECT_EQ(out, bytes({'A', 'A'}));
    }
    {
        bit_writer w;  // a length symbol with no distance code
        std::vector<int> l2(258, 0);
        l2['A'] = 2; l2[256] = 2; l2[257] = 2;
        std::vector<uint32_t> c2 = canonical(l2);
        dyn_header(w, 258, 1, lengths_for(l2));
        w.code(c2['A'], 2); w.code(c2[257], 2); w.code(0, 1); w.code(c2[256], 2);
        EXPECT_EQ(inflate(w.out, 4), 0);
    }
    {
        bit_writer w;  // more than 286 literal/length codes
        w.num(1, 1); w.num(2, 2); w.num(30, 5); w.num(0, 5); w.num(15, 4);
        for (int i = 0; i < 19; i++) w.num(5, 3);
        EXPECT_EQ(inflate(w.out, 1), 0);
    }
    {
        bit_writer w;  // more than 30 distance codes
        w.num(1, 1); w.num(2, 2); w.num(0, 5); w.num(30, 5); w.num(15, 4);
        for (int i = 0; i < 19; i++) w.num(5, 3);
        EXPECT_EQ(inflate(w.out, 1), 0);
    }
    {
        bit_writer w;  // over-subscribed code-length code: 19 codes of 1 bit
        w.num(1, 1); w.num(2, 2); w.num(0, 5); w.num(0, 5); w.num(15, 4);
        for (int i = 0; i < 19; i++) w.num(1, 3);
        EXPECT_EQ(inflate(w.out, 1), 0);
    }
    {
        bit_writer w;  // repeat code 16 with no previous length
        dyn_header(w, 257, 1, {16});
        w.num(0, 2);
        EXPECT_EQ(inflate(w.out, 1), 0);
    }
    {
        bit_writer w;  // zeros repeated past the declared 258 lengths
        dyn_header(w, 257, 1, {18});
        w.num(127, 7);  // 138 zeros
        w.code(18, 5);
        w.num(127, 7);  // 138 more: 276 > 258
        EXPECT_EQ(inflate(w.out, 1), 0);
    }
    {
        bit_writer w;  // the end-of-block symbol has no code
        std::vector<int> l3(257, 0);
        l3['A'] = 1; l3['B'] = 1;
        dyn_header(w, 257, 1, lengths_for(l3));
        EXPECT_EQ(inflate(w.out, 1), 0);
    }
    {
        bit_writer w;  // over-subscribed literal/length code
        std::vector<int> l4(257, 0);
        l4['A'] = 1; l4['B'] = 1; l4[256] = 1;
        dyn_header(w, 257, 1, lengths_for(l4));
        w.code(0, 1);
        EXPECT_EQ(inflate(w.out, 1), 0);
    }
    {
        bit_writer w;  // an unused code of an incomplete set is refused when it appears
        dyn_header(w, 257, 1, lengths_for(lit));
        w.code(codes['A'], 1); w.code(3, 2);  // '11' is not assigned
        EXPECT_EQ(inflate(w.out, 1), 0);
    }
    {
        bit_writer w;  // the stream ends inside the code lengths
        dyn_header(w, 257, 1, {8, 8, 8});
        EXPECT_EQ(inflate(w.out, 1), 0);
    }
}
