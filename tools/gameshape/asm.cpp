/*
 * Turns assembly text into lists of encoded instructions, data bytes, gaps, links and symbols. An
 * expander first flattens includes and macros into one list of lines that remember where they were
 * written. The assembler then walks that list twice: the first pass fixes addressing modes and
 * label addresses, and the second evaluates again with the names known and stores the output. Both
 * passes must advance the program counter by the same amounts, or labels would no longer match the
 * code. Problems go to stderr and are counted, and a count above zero after expansion or after
 * either pass makes the whole call fail.
 */
#include "tools/gameshape/asm.h"
#include "dumps/routine_map.h"
#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

namespace {

// Filters the opcode table so that a mnemonic and mode lead to a documented code. Where a name is
// shared, one code is picked: NOP gives only $EA, and SBC #n gives $E9 because $EB is refused.
bool official(int op) {
    const cpu_map::opcode o = cpu_map::at(op);
    switch (o.kind) {
    case cpu_map::LAX: case cpu_map::LAS: case cpu_map::ANC: case cpu_map::ALR: case cpu_map::ARR: case cpu_map::ANE: case cpu_map::LXA: case cpu_map::SBX:
    case cpu_map::NOR: case cpu_map::SAX: case cpu_map::SLO: case cpu_map::RLA: case cpu_map::SRE: case cpu_map::RRA: case cpu_map::DCP: case cpu_map::ISC:
    case cpu_map::SHA: case cpu_map::SHX: case cpu_map::SHY: case cpu_map::TAS: case cpu_map::NOF: case cpu_map::NOI:
        return false;
    case cpu_map::NOP:
        return op == 0xEA;
    case cpu_map::SBC:
        return op != 0xEB;
    case cpu_map::JAM:
        return op == 0x02;       // the one halt the program holds
    default:
        return true;
    }
}

// The cast to unsigned char matters because toupper is undefined for negative values, which plain
// char can hold for bytes above $7F.
std::string upper(std::string s) {
    for (char& c : s) c = (char)toupper((unsigned char)c);
    return s;
}

// Text made only of white space comes back empty, since a runs up to b before the second loop
// starts. Carriage returns count as white space, so files with CRLF line ends work too.
std::string trim(const std::string& s) {
    size_t a = 0, b = s.size();
    while (a < b && isspace((unsigned char)s[a])) a++;
    while (b > a && isspace((unsigned char)s[b - 1])) b--;
    return s.substr(a, b - a);
}

// '@' marks a local name, which full_name later joins to the current scope.
bool ident_start(char c) { return isalpha((unsigned char)c) || c == '_' || c == '@'; }
bool ident_char(char c) { return isalnum((unsigned char)c) || c == '_' || c == '@'; }

// One line of the program after includes and macros are expanded, with where it was written.
struct src_line {
    // Lines from a macro body keep the place where the body was written, so errors inside an
    // expansion point to the macro and not to the line that used it.
    std::string file;
    int line;
    std::string text;
};

// The first word of a line without its comment, and the rest.
void split_word(const std::string& raw, std::string& word, std::string& rest) {
    // The cut text only serves to recognise expander directives and macro names; ordinary lines
    // are passed on with their comments still in place.
    std::string s = raw.substr(0, raw.find(';'));
    for (char& c : s)
        if (c == '\t') c = ' ';
    s = trim(s);
    size_t sp = s.find(' ');
    word = sp == std::string::npos ? s : s.substr(0, sp);
    rest = sp == std::string::npos ? "" : trim(s.substr(sp + 1));
}

// Expands `.include "file"` (beside the including file) and `.macro NAME` ... `.endmacro`
// (no parameters; a line holding only NAME stands for the body).
struct expander {
    // Shared by all nesting levels, so a macro defined in an included file can be used after the
    // include. A use must come after its definition, or the line passes through as an ordinary
    // statement.
    std::map<std::string, std::vector<src_line>> macros;
    std::vector<src_line> out;
    int errors = 0;

    void error(const src_line& at, const std::string& what) {
        fprintf(stderr, "%s:%d: %s\n", at.file.c_str(), at.line, what.c_str());
        errors++;
    }

    // Appends the expansion of one list of lines to out, calling itself for includes and macro
    // uses. The depth limit is what ends a file that includes itself or a macro that names itself.
    void lines(const std::vector<src_line>& in, int depth) {
        if (depth > 8) {
            if (!in.empty()) error(in[0], "includes or macros nested too deep");
            return;
        }
        // A non-empty name means a macro body is being collected. Until .endmacro, lines are
        // stored unexpanded, so an include or macro use inside a body is resolved at each use.
        std::string name;
        std::vector<src_line> body;
        for (const src_line& l : in) {
            std::string word, rest;
            split_word(l.text, word, rest);
            if (!name.empty()) {
                if (word == ".endmacro") {
                    macros[name] = body;
                    name.clear();
                } else {
                    body.push_back(l);
                }
            } else if (word == ".macro") {
                if (rest.empty() || macros.count(rest)) error(l, "a macro needs a new name: " + rest);
                name = rest.empty() ? "?" : rest;
                body.clear();
            } else if (word == ".endmacro") {
                error(l, ".endmacro without .macro");
            } else if (word == ".include") {
                if (rest.size() < 2 || rest.front() != '"' || rest.back() != '"') {
                    error(l, ".include needs a quoted file name");
                    continue;
                }
                // The path is built from the file that holds the .include line: "src/main.s"
                // including "defs.s" opens "src/defs.s". Without a slash the name is used as it
                // is, relative to the working directory.
                size_t slash = l.file.rfind('/');
                std::string path = (slash == std::string::npos ? "" : l.file.substr(0, slash + 1)) +
                                   rest.substr(1, rest.size() - 2);
                std::ifstream f(path, std::ios::binary);
                if (!f) {
                    error(l, "cannot read " + path);
                    continue;
                }
                std::stringstream ss;
                ss << f.rdbuf();
                lines(split(ss.str(), path), depth + 1);
            } else if (rest.empty() && macros.count(word)) {
                lines(macros[word], depth + 1);
            } else {
                out.push_back(l);
            }
        }
        // The name is local to this call, so a macro must be closed in the same file or body that
        // opened it.
        if (!name.empty()) error(in.back(), "no .endmacro for " + name);
    }

    // The condition is <= so that the text after the last newline also becomes a line, even when
    // empty: "a\n" gives "a" and "", and empty text gives one empty line. The loop ends because
    // start moves past the size once no newline is left.
    static std::vector<src_line> split(const std::string& text, const std::string& file) {
        std::vector<src_line> r;
        size_t start = 0;
        int n = 0;
        while (start <= text.size()) {
            size_t end = text.find('\n', start);
            if (end == std::string::npos) end = text.size();
            r.push_back({file, ++n, text.substr(start, end - start)});
            start = end + 1;
        }
        return r;
    }
};

// Holds the state of both passes. It keeps references to the predefined symbols and pointers into
// the program, so these must outlive the run, and where must be set before error is called.
struct assembler {
    const std::map<std::string, long>& pre;
    const src_line* where = nullptr;
    std::map<std::string, long> syms;
    // Keyed by position in the expanded program rather than by source line, because a macro used
    // twice repeats its source lines and each use may need its own mode.
    std::map<int, int> line_mode;   // line -> addressing mode chosen in pass 1
    int pass = 1;
    int line_no = 0;            // the statement's index in the expanded program
    int errors = 0;
    long pc = 0;
    // Prefix for '@' names: the latest full label, or a unique text made by .routine or .pins.
    std::string scope;
    std::string routine;
    bool pins = false;
    asm_result* out = nullptr;

    explicit assembler(const std::map<std::string, long>& p) : pre(p) {}

    void error(const std::string& what) {
        fprintf(stderr, "%s:%d: %s\n", where->file.c_str(), where->line, what.c_str());
        errors++;
    }

    // Under the label loop, "@1" becomes "loop@1", so the same local name can be reused after the
    // next full label. Since '@' is also allowed inside names, other places can write loop@1 in
    // full.
    std::string full_name(const std::string& n) const { return n[0] == '@' ? scope + n : n; }

    // Expression parser over s from position p; known is cleared when a name is not defined yet.
    long expr(const std::string& s, size_t& p, bool& known) {
        // Terms are combined from left to right, so 10-2-3 gives 5. Other characters, such as a
        // comparison sign, end the expression and are left to the caller.
        long v = term(s, p, known);
        for (;;) {
            while (p < s.size() && s[p] == ' ') p++;
            if (p < s.size() && (s[p] == '+' || s[p] == '-')) {
                char op = s[p++];
                long r = term(s, p, known);
                v = op == '+' ? v + r : v - r;
            } else {
                return v;
            }
        }
    }

    long term(const std::string& s, size_t& p, bool& known) {
        long v = factor(s, p, known);
        for (;;) {
            while (p < s.size() && s[p] == ' ') p++;
            // A star is both the multiply sign and the current address. It multiplies only when
            // its right operand follows directly, so 2*3 is 6, while 2 * 3 stops after the 2 and
            // eval reports the rest.
            if (p < s.size() && s[p] == '*' && p + 1 < s.size() && !isspace((unsigned char)s[p + 1]) &&
                s[p + 1] != ',' && s[p + 1] != ')') {
                p++;
                v *= factor(s, p, known);
            } else {
                return v;
            }
        }
    }

    long factor(const std::string& s, size_t& p, bool& known) {
        while (p < s.size() && s[p] == ' ') p++;
        if (p >= s.size()) {
            error("expression expected");
            return 0;
        }
        char c = s[p];
        // The byte selectors apply to the next factor only, so <$1234+1 is $34 + 1 = $35. For the
        // low byte of a sum, the sum needs parentheses.
        if (c == '<') { p++; return factor(s, p, known) & 0xFF; }
        if (c == '>') { p++; return (factor(s, p, known) >> 8) & 0xFF; }
        if (c == '-') { p++; return -factor(s, p, known); }
        if (c == '*') { p++; return pc; }
        if (c == '(') {
            p++;
            long v = expr(s, p, known);
            while (p < s.size() && s[p] == ' ') p++;
            if (p < s.size() && s[p] == ')') p++;
            else error("')' expected");
            return v;
        }
        if (c == '$' || c == '%' || isdigit((unsigned char)c)) {
            int base = c == '$' ? 16 : c == '%' ? 2 : 10;
            if (base != 10) p++;
            size_t start = p;
            long v = 0;
            while (p < s.size() && isxdigit((unsigned char)s[p])) {
                int d = isdigit((unsigned char)s[p]) ? s[p] - '0' : toupper((unsigned char)s[p]) - 'A' + 10;
                // A digit too large for the base ends the number without an error here; 12A yields
                // 12 and leaves the A for eval to reject.
                if (d >= base) break;
                v = v * base + d;
                p++;
            }
            if (p == start) error("bad number");
            return v;
        }
        if (ident_start(c)) {
            size_t start = p;
            while (p < s.size() && ident_char(s[p])) p++;
            std::string n = full_name(s.substr(start, p - start));
            auto it = syms.find(n);
            // Symbols of the first pass are still present in the second, which is how references
            // to later labels get their value.
            if (it != syms.end()) return it->second;
            auto pt = pre.find(n);
            if (pt != pre.end()) return pt->second;
            if (pass == 2) error("undefined: " + n);
            // In the first pass an unknown name is only flagged, as it may be defined further
            // down. Callers that cannot wait for the value check this flag.
            known = false;
            return 0;
        }
        error(std::string("unexpected '") + c + "'");
        // Skipping the bad character keeps the parser moving forward.
        p++;
        return 0;
    }

    // expr [(= <> < <= > >=) expr]: 1 or 0
    long compare(const std::string& s, size_t& p, bool& known) {
        long v = expr(s, p, known);
        while (p < s.size() && s[p] == ' ') p++;
        // The two-character signs must be tried first, or "<=" would match "<" and leave "="
        // behind.
        static const char* const ops[] = {"<=", ">=", "<>", "=", "<", ">"};
        for (const char* o : ops) {
            size_t n = strlen(o);
            if (s.compare(p, n, o) != 0) continue;
            p += n;
            long r = expr(s, p, known);
            // Maps the matched sign to a case number by its characters, for example "<>" to 1 and
            // ">" alone to 4.
            switch (o[0] == '<' ? (o[1] == '=' ? 0 : o[1] == '>' ? 1 : 2) : o[0] == '>' ? (o[1] ? 3 : 4) : 5) {
            case 0: return v <= r;
            case 1: return v != r;
            case 2: return v < r;
            case 3: return v >= r;
            case 4: return v > r;
            default: return v == r;
            }
        }
        return v;
    }

    // Evaluates a whole string, so anything left over is an error. Callers that pass known_out
    // must handle an unknown name themselves; the value then counts that name as 0.
    long eval(const std::string& s, bool* known_out = nullptr) {
        size_t p = 0;
        bool known = true;
        long v = compare(s, p, known);
        while (p < s.size() && s[p] == ' ') p++;
        if (p != s.size()) error("junk after expression: " + s.substr(p));
        if (known_out) *known_out = known;
        return v;
    }

    void define(const std::string& name, long v) {
        std::string n = full_name(name);
        // Checked in the first pass only, because the second pass defines the same names again.
        if (pass == 1 && (syms.count(n) || pre.count(n))) error("defined twice: " + n);
        syms[n] = v;
    }

    // The array must hold three bytes whatever the length, since all three are copied. The address
    // advances in both passes, but output is stored only in the second.
    void put_insn(const uint8_t* b, int len) {
        if (pass == 2) {
            asm_insn in;
            in.addr = (uint16_t)pc;
            in.len = (uint8_t)len;
            memcpy(in.bytes, b, 3);
            in.routine = routine;
            in.pin = pins;
            out->insns.push_back(in);
        }
        pc += len;
    }

    std::vector<std::string> split_args(const std::string& s) {
        std::vector<std::string> r;
        std::string cur;
        bool quote = false;
        for (char c : s) {
            if (c == '"') quote = !quote;
            if (c == ',' && !quote) {
                r.push_back(trim(cur));
                cur.clear();
            } else {
                cur += c;
            }
        }
        // Keeps an empty argument after a trailing comma, so "a," gives two arguments, while blank
        // input gives none.
        if (!trim(cur).empty() || !r.empty()) r.push_back(trim(cur));
        return r;
    }

    void directive(const std::string& d, const std::string& rest) {
        if (d == ".org") {
            bool known;
            long v = eval(rest, &known);
            // The address decides where following labels land, so it must be known in the first
            // pass already; the same holds for .fill.
            if (!known) error(".org needs a known address");
            pc = v;
        } else if (d == ".routine" || d == ".pins") {
            routine = rest == "-" ? "" : rest;
            pins = d == ".pins";
            // The dots cannot occur in a written name, so this scope never clashes with a label.
            // The statement index makes it unique and is the same in both passes.
            scope = "." + routine + "." + std::to_string(line_no);
        } else if (d == ".byte" || d == ".word") {
            for (const std::string& a : split_args(rest)) {
                // Later labels are allowed here because the size does not depend on the value.
                // Words are stored low byte first: $1234 at $8000 puts $34 there and $12 at $8001.
                long v = eval(a);
                if (pass == 2) {
                    out->data.push_back({(uint16_t)pc, (uint8_t)v});
                    if (d == ".word") out->data.push_back({(uint16_t)(pc + 1), (uint8_t)(v >> 8)});
                }
                pc += d == ".word" ? 2 : 1;
            }
        } else if (d == ".fill") {
            std::vector<std::string> a = split_args(rest);
            bool known;
            long to = a.empty() ? 0 : eval(a[0], &known);
            // The test for an empty list comes first because known is set only when eval has run.
            if (a.empty() || !known) error(".fill needs a known address");
            if (to < pc) error(".fill goes backwards");
            bool keep = a.size() > 1 && a[1] == "keep";
            if (routine.empty() || pins) error(".fill outside a routine's own code");
            // Records a range instead of filler bytes: at $8010, .fill $8020 stores a gap of 16
            // bytes. A target equal to the current address stores nothing.
            if (pass == 2 && to > pc) out->gaps.push_back({(uint16_t)pc, (uint16_t)(to - pc), routine, keep});
            if (to > pc) pc = to;
        } else if (d == ".link") {
            if (routine.empty() || pins) error(".link outside a routine's own code");
            long target = -1;
            if (!rest.empty()) target = eval(rest);
            if (pass == 2) out->links.push_back({(uint16_t)pc, routine, target});
            // Emits six bytes that normally skip their own jump: CLC makes BCC always branch, and
            // its offset of 3 passes over the JMP. At $8000 the branch ends at $8003 and lands on
            // $8006. The carry is left clear. Without a target the link records -1 and the JMP
            // holds $0000.
            const uint8_t clc[3] = {0x18, 0, 0}, bcc[3] = {0x90, 0x03, 0};
            const uint8_t jmp[3] = {0x4C, (uint8_t)(target < 0 ? 0 : target), (uint8_t)(target < 0 ? 0 : target >> 8)};
            put_insn(clc, 1);
            put_insn(bcc, 2);
            put_insn(jmp, 3);
        } else if (d == ".assert") {   // also ca65's form: expr, error, text
            std::vector<std::string> a = split_args(rest);
            // Tested in the second pass only, so the condition may use labels defined later.
            if (pass == 2 && !a.empty() && eval(a[0]) == 0) {
                char at[16];
                snprintf(at, sizeof at, " (at $%04lX)", pc);
                // Prefers the third argument as the message, then the second, then the condition
                // itself.
                error("assertion failed: " + a[a.size() > 2 ? 2 : a.size() > 1 ? 1 : 0] + at);
            }
        } else {
            error("unknown directive " + d);
        }
    }

    void instruction(const std::string& mn_in, const std::string& opnd_in) {
        std::string mn = upper(mn_in), opnd = trim(opnd_in);
        bool force_abs = false;
        if (opnd.compare(0, 2, "a:") == 0) {
            force_abs = true;
            opnd = opnd.substr(2);
        }
        auto has = [&](cpu_map::address_mode m) { return asm_opcode(mn.c_str(), m) >= 0; };
        int mode = -1;
        long value = 0;
        bool known = true;
        std::string u = upper(opnd);
        // ASL and ASL A mean the same. A lone A is therefore always the accumulator and never a
        // symbol of that name.
        if (opnd.empty() || u == "A") {
            mode = has(cpu_map::ACC) ? cpu_map::ACC : cpu_map::IMP;
        } else if (opnd[0] == '#') {
            mode = cpu_map::IMM;
            // The bracketed forms are told apart by their endings, and both lengths drop the
            // opening bracket plus three characters: ($20),Y leaves $20. No space may stand
            // between the comma and the register.
            value = eval(opnd.substr(1), &known);
        } else if (opnd[0] == '(' && u.size() > 4 && u.compare(u.size() - 3, 3, ",X)") == 0) {
            mode = cpu_map::IZX;
            value = eval(opnd.substr(1, opnd.size() - 4), &known);
        } else if (opnd[0] == '(' && u.size() > 4 && u.compare(u.size() - 3, 3, "),Y") == 0) {
            mode = cpu_map::IZY;
            value = eval(opnd.substr(1, opnd.size() - 4), &known);
        } else if (opnd[0] == '(' && opnd.back() == ')') {
            // Brackets around a whole operand always mean indirect addressing, not grouping.
            mode = cpu_map::IND;
            value = eval(opnd.substr(1, opnd.size() - 2), &known);
        } else {
            int index = 0;
            std::string e = opnd;
            if (u.size() > 2 && u.compare(u.size() - 2, 2, ",X") == 0) { index = 1; e = opnd.substr(0, opnd.size() - 2); }
            else if (u.size() > 2 && u.compare(u.size() - 2, 2, ",Y") == 0) { index = 2; e = opnd.substr(0, opnd.size() - 2); }
            value = eval(trim(e), &known);
            // A mnemonic with a relative form takes a plain operand as a branch target.
            if (index == 0 && has(cpu_map::REL)) {
                mode = cpu_map::REL;
            } else {
                // Zero page only for what the first pass already knows; the second reuses its choice.
                bool zp = !force_abs && known && value >= 0 && value < 0x100;
                if (pass == 2) {
                    auto it = line_mode.find(line_no);
                    if (it != line_mode.end()) zp = it->second == cpu_map::ZP0 || it->second == cpu_map::ZPX || it->second == cpu_map::ZPY;
                }
                cpu_map::address_mode z = index == 0 ? cpu_map::ZP0 : index == 1 ? cpu_map::ZPX : cpu_map::ZPY;
                cpu_map::address_mode a = index == 0 ? cpu_map::ABS : index == 1 ? cpu_map::ABX : cpu_map::ABY;
                // Falls back to the absolute form when the instruction has no zero page one: JMP
                // $10 and LDA $10,Y both take three bytes.
                mode = zp && has(z) ? z : a;
            }
        }
        // Reusing the recorded mode keeps instruction lengths equal in both passes. A reference to
        // a later label is sized as absolute, and must stay so even if the label turns out to be
        // below $100.
        if (pass == 1) line_mode[line_no] = mode;
        else mode = line_mode[line_no];
        int op = asm_opcode(mn.c_str(), mode);
        if (op < 0) {
            error("no such instruction: " + mn + " " + opnd);
            return;
        }
        int len = cpu_map::length((cpu_map::address_mode)mode);
        uint8_t b[3] = {(uint8_t)op, 0, 0};
        if (mode == cpu_map::REL) {
            // Offsets count from the instruction after the branch: from $8000 to $8010 it is $8010
            // - $8002 = $0E. Range checks wait for the second pass, since the first may still use
            // 0 for a later label.
            long off = value - (pc + 2);
            if (pass == 2 && (off < -128 || off > 127)) error("branch out of range: " + opnd);
            b[1] = (uint8_t)off;
        } else if (len == 2) {
            // Accepts both signed and unsigned bytes, so -1 is stored as $FF.
            if (pass == 2 && (value < -128 || value > 255)) error("value out of range: " + opnd);
            b[1] = (uint8_t)value;
        } else if (len == 3) {
            if (pass == 2 && (value < 0 || value > 0xFFFF)) error("address out of range: " + opnd);
            b[1] = (uint8_t)value;
            b[2] = (uint8_t)(value >> 8);
        }
        put_insn(b, len);
    }

    void line(std::string s) {
        // the comment, outside quotes
        bool quote = false;
        for (size_t i = 0; i < s.size(); i++) {
            if (s[i] == '"') quote = !quote;
            if (s[i] == ';' && !quote) {
                s.resize(i);
                break;
            }
        }
        for (char& c : s)
            if (c == '\t') c = ' ';
        s = trim(s);
        if (s.empty()) return;
        // label
        size_t i = 0;
        while (i < s.size() && ident_char(s[i])) i++;
        if (i > 0 && i < s.size() && s[i] == ':' && ident_start(s[0])) {
            std::string name = s.substr(0, i);
            // A full label opens a new scope for the '@' names below it; a local label leaves the
            // scope alone.
            if (name[0] != '@') scope = name;
            define(name, pc);
            s = trim(s.substr(i + 1));
            if (s.empty()) return;
        }
        // symbol
        size_t eq = s.find('=');
        // Directives are left out because an .assert may contain '='. An instruction such as LDA
        // #x=1 also falls through, since "LDA #x" is not a valid name.
        if (eq != std::string::npos && s[0] != '.') {
            std::string name = trim(s.substr(0, eq));
            bool ok = !name.empty() && ident_start(name[0]);
            for (char c : name) ok = ok && ident_char(c);
            if (ok) {
                bool known;
                long v = eval(trim(s.substr(eq + 1)), &known);
                // The value must be known in the first pass, so a symbol cannot be built from a
                // later label.
                if (!known) error("a symbol needs a known value: " + name);
                define(name, v);
                return;
            }
        }
        size_t sp = s.find(' ');
        std::string word = sp == std::string::npos ? s : s.substr(0, sp);
        std::string rest = sp == std::string::npos ? "" : trim(s.substr(sp + 1));
        if (word[0] == '.') directive(word, rest);
        else instruction(word, rest);
    }

    void run(const std::vector<src_line>& program) {
        for (pass = 1; pass <= 2; pass++) {
            pc = 0;
            scope.clear();
            routine.clear();
            for (line_no = 0; line_no < (int)program.size(); line_no++) {
                where = &program[(size_t)line_no];
                line(where->text);
            }
            // Stops before the second pass when the first failed, as its modes and addresses would
            // be incomplete.
            if (errors) return;
        }
    }
};

}  // namespace

// Returns the lowest matching documented opcode, or -1 if the mnemonic lacks this mode. The match
// is case-sensitive, which is why instruction passes the name in upper case.
int asm_opcode(const char* mnemonic, int mode) {
    for (int op = 0; op < 256; op++)
        if (cpu_map::at(op).mode == mode && strcmp(cpu_map::at(op).name, mnemonic) == 0 && official(op)) return op;
    return -1;
}

int asm_assemble(const std::string& text, const std::string& file, const std::map<std::string, long>& predefined,
                 asm_result& out) {
    // Clears old results first. After a failure in the second pass, out can still hold partial
    // lists, so callers must check the return value before using it.
    out = asm_result();
    expander x;
    x.lines(expander::split(text, file), 0);
    if (x.errors) return -1;
    assembler a(predefined);
    a.out = &out;
    a.run(x.out);
    if (a.errors) return -1;
    // Local names appear here with their scope in front, and the predefined symbols are not
    // included.
    out.symbols = a.syms;
    return 0;
}
