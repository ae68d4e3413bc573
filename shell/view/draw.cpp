// Drawing with SDL's 2D renderer: the shader looks are a few generated textures blended
// over the picture, and the curved screen is a warped triangle mesh of the scene.
#include "shell/view/draw.h"
#include "shell/play/romload.h"
#include "shell/settings/config.h"
#include "shell/view/display.h"
#include "shell/view/layout.h"
#include "core/cart.h"
#include "core/palette.h"
#include "core/ppu.h"
#include "remake/velmora.h"
#include "widescreen/widescreen.h"
#include <algorithm>
#include <cmath>
#include <cstring>

uint32_t palette[512];
// Rows lie packed at frame_w pixels, not at 512: in a 256-wide frame row 1 starts at index 256.
uint32_t frame_rgb[512 * 240];
int frame_w = 256, frame_h = 240;
static uint8_t wide_fb[512 * 240];
static uint8_t wide_emph[240];
const char* const shader_names[5] = {"Off", "Scanlines", "CRT", "CRT curved", "Glow"};

static const double strength_factor[3] = {0.6, 1.0, 1.45};
static const double scan_profile[8] = {1, 0.5, 0.12, 0, 0, 0.12, 0.5, 1};

// A texture with the values it was made for.
struct cached_tex {
    SDL_Texture* tex;
    int a, b, c;
    int filled;          // static textures: the pixels are in
    int failed;          // creation failed for these values: not retried every frame
};
static cached_tex game_tex, sharp_tex, scene_tex, glow_tex, scan_tex, vig_tex, mask_tex;
static SDL_Rect last_picture;

enum { MESH_ROWS = 25, MESH_COLS = 33 };
static SDL_Vertex mesh[MESH_ROWS * MESH_COLS];
static int mesh_index[(MESH_ROWS - 1) * (MESH_COLS - 1) * 6];
static int mesh_ready;

SDL_Rect draw_last_picture_rect() { return last_picture; }

void build_palette() {
    if (cart.vs) {
        if (cfg.colors == 1) nes_palette_build_vs_composite(palette, cart.vs_ppu);
        else nes_palette_build_rgb(palette, cart.vs_ppu);
    } else {
        nes_palette_build(palette);
    }
}

static double factor() {
    return (cfg.shader_strength >= 0 && cfg.shader_strength <= 2) ? strength_factor[cfg.shader_strength] : 1.0;
}

static int wide_aspect() { return cfg.aspect == 2 || cfg.aspect == 3; }

// Turns the src part of the picture into opaque ARGB in frame_rgb and records its size.
// velmora_render can do the whole job; otherwise colour indices and one emphasis mask per line
// come from the widescreen buffers or straight from the ppu, and both kinds go through the loop at
// the end.
void frame_to_rgb(const SDL_Rect* src) {
    int x = src->x, y = src->y, w = src->w, h = src->h;
    frame_w = w;
    frame_h = h;
    if (velmora_drawn() && velmora_render(frame_rgb, frame_w, wide_aspect() ? x - 128 : x, y, w, h)) return;
    const uint8_t* pix;
    const uint8_t* masks;
    int stride;
    if (wide_aspect()) {
        int level = widescreen_render(wide_fb, wide_emph, x, y, w, h);
        if (!level && cfg.overscan && integer_fill() > 0) {
            uint8_t backdrop = cart.vs_ppu == 5 ? 20 : 15;
            for (int r = 0; r < h; r++) {
                int line = y + r;
                if (line < 8 || line >= 232) {
                    memset(wide_fb + (size_t)r * w, backdrop, w);
                    wide_emph[r] = 0;
                }
            }
        }
        pix = wide_fb;
        masks = wide_emph;
        stride = w;
    } else {
        pix = ppu.framebuffer + (size_t)y * 256 + x;
        masks = ppu.line_mask + y;
        stride = 256;
    }
    for (int r = 0; r < h; r++) {
        const uint32_t* block = palette + ppu_emphasis(masks[r]) * 64;
        const uint8_t* in = pix + (size_t)r * stride;
        uint32_t* out = frame_rgb + (size_t)r * w;
        // The index stays inside its block of 64 whatever its upper bits hold: emphasis 2 and
        // pixel value 65 give entry 2 * 64 + 1 = 129.
        for (int c = 0; c < w; c++) out[c] = block[in[c] & 63] | 0xFF000000u;
    }
}

static void destroy(cached_tex& t) {
    if (t.tex) SDL_DestroyTexture(t.tex);
    t = cached_tex{};
}

// Has to run before the renderer is destroyed: SDL frees a renderer's textures with it, and these
// pointers would then be stale.
void draw_shutdown() {
    destroy(game_tex);
    destroy(sharp_tex);
    destroy(scene_tex);
    destroy(glow_tex);
    destroy(scan_tex);
    destroy(vig_tex);
    destroy(mask_tex);
}

// Makes (or keeps) a texture for the values (a, b, c); null when it cannot be made.
static SDL_Texture* ensure(cached_tex& t, int a, int b, int c, int access, int w, int h, SDL_ScaleMode scale,
                           SDL_BlendMode blend) {
    // A remembered failure returns null here until the values change. The test of tex and failed
    // also matters on first use, when a cleared record already matches the values 0, 0, 0.
    if (t.a == a && t.b == b && t.c == c && (t.tex || t.failed)) return t.tex;
    destroy(t);
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, scale == SDL_ScaleModeNearest ? "0" : "1");
    t.tex = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, access, w, h);
    if (!t.tex) {
        t.a = a;
        t.b = b;
        t.c = c;
        t.failed = 1;
        return nullptr;
    }
    SDL_SetTextureScaleMode(t.tex, scale);
    SDL_SetTextureBlendMode(t.tex, blend);
    t.a = a;
    t.b = b;
    t.c = c;
    return t.tex;
}

void clamp_render_size(int* w, int* h) {
    SDL_RendererInfo info;
    if (!renderer || SDL_GetRendererInfo(renderer, &info) != 0) return;
    clamp_size(w, h, info.max_texture_width, info.max_texture_height);
}

// Copies the game texture into one a third its size (256x240 becomes 86x80) and adds that,
// stretched smoothly, over the picture; the shrinking and stretching make the blur. The game
// texture's scale mode is changed for this and put back, and target, null for the window, is bound
// again before the final copy.
static void draw_glow(const SDL_Rect& dst, SDL_Texture* target, int filter) {
    int gw = (frame_w + 2) / 3, gh = (frame_h + 2) / 3;
    SDL_Texture* g = ensure(glow_tex, gw, gh, 0, SDL_TEXTUREACCESS_TARGET, gw, gh, SDL_ScaleModeLinear,
                            SDL_BLENDMODE_ADD);
    if (!g) return;
    SDL_SetTextureScaleMode(game_tex.tex, SDL_ScaleModeLinear);
    SDL_SetRenderTarget(renderer, g);
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    SDL_SetTextureBlendMode(game_tex.tex, SDL_BLENDMODE_NONE);
    SDL_RenderCopy(renderer, game_tex.tex, nullptr, nullptr);
    SDL_SetRenderTarget(renderer, target);
    SDL_SetTextureScaleMode(game_tex.tex, filter == 1 ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
    // The light setting gives 0.3 * 0.6 = 0.18, an alpha of 46; the strong one 0.435, an alpha of
    // 111.
    SDL_SetTextureAlphaMod(g, (Uint8)(int)(std::min(0.6, 0.3 * factor()) * 255 + 0.5));
    SDL_RenderCopy(renderer, g, nullptr, &dst);
}

// Lays black rows of varying alpha over the picture, eight per picture line: darkest at the line's
// edges, clear in its middle. At medium strength the edge row has 0.45 * 255, rounded to 115. The
// texture depends only on strength and line count, so its pixels are computed once and merely
// stretched afterwards.
static void draw_scanlines(const SDL_Rect& dst) {
    int lines = frame_h;
    SDL_Texture* t = ensure(scan_tex, cfg.shader_strength, lines, 0, SDL_TEXTUREACCESS_STATIC, 4, 8 * lines,
                            SDL_ScaleModeLinear, SDL_BLENDMODE_BLEND);
    if (!t) return;
    if (!scan_tex.filled) {
        double level = std::min(0.85, 0.45 * factor());
        static uint32_t px[4 * 8 * 512];
        for (int r = 0; r < 8 * lines; r++) {
            uint32_t a = (uint32_t)(int)(scan_profile[r % 8] * level * 255 + 0.5);
            for (int i = 0; i < 4; i++) px[r * 4 + i] = a << 24;
        }
        SDL_UpdateTexture(t, nullptr, px, 16);
        scan_tex.filled = 1;
    }
    SDL_RenderCopy(renderer, t, nullptr, &dst);
}

static void draw_vignette(const SDL_Rect& clip) {
    SDL_Texture* t = ensure(vig_tex, cfg.shader_strength, 0, 0, SDL_TEXTUREACCESS_STATIC, 128, 128,
                            SDL_ScaleModeLinear, SDL_BLENDMODE_BLEND);
    if (!t) return;
    if (!vig_tex.filled) {
        double level = std::min(0.7, 0.35 * factor());
        static uint32_t px[128 * 128];
        for (int j = 0; j < 128; j++) {
            for (int i = 0; i < 128; i++) {
                double u = 2 * (i + 0.5) / 128 - 1, v = 2 * (j + 0.5) / 128 - 1;
                double r2 = u * u + v * v;
                // r2 is 1 at the middle of an edge and 2 in a corner, so the darkness there is a
                // quarter of level and the full level.
                double a = std::min(1.0, r2 * r2 * level * 0.25);
                // Rounds the corners with a radius of 0.05: beyond the arc the pixel is fully
                // black, and the last 0.012 inside it ramps up to black so the arc has no jagged
                // edge.
                if (std::fabs(u) > 0.95 && std::fabs(v) > 0.95) {
                    double du = std::fabs(u) - 0.95, dv = std::fabs(v) - 0.95;
                    double e = std::sqrt(du * du + dv * dv) - 0.05;
                    if (e > 0) a = 1;
                    else if (e > -0.012) a = std::max(a, (e + 0.012) / 0.012);
                }
                px[j * 128 + i] = (uint32_t)(int)(a * 255 + 0.5) << 24;
            }
        }
        SDL_UpdateTexture(t, nullptr, px, 128 * 4);
        vig_tex.filled = 1;
    }
    SDL_RenderCopy(renderer, t, nullptr, &clip);
}

// Multiplies the picture by a one-row texture in which each column keeps one of red, green and
// blue whole and dims the other two, to 184 of 255 at medium strength. It is as wide as the
// picture, so a stripe is one pixel wide; a new width means a new texture.
static void draw_mask(const SDL_Rect& pic) {
    int w = std::max(3, pic.w);
    SDL_Texture* t = ensure(mask_tex, cfg.shader_strength, w, 0, SDL_TEXTUREACCESS_STATIC, w, 1,
                            SDL_ScaleModeNearest, SDL_BLENDMODE_MOD);
    if (!t) return;
    if (!mask_tex.filled) {
        double level = std::min(0.6, 0.28 * factor());
        uint32_t g = (uint32_t)(int)((1 - level) * 255 + 0.5);
        uint32_t* px = (uint32_t*)SDL_malloc((size_t)w * 4);
        // filled stays 0, so the next frame tries again.
        if (!px) return;
        for (int i = 0; i < w; i++) {
            uint32_t r = i % 3 == 0 ? 255 : g, gg = i % 3 == 1 ? 255 : g, b = i % 3 == 2 ? 255 : g;
            px[i] = 0xFF000000u | r << 16 | gg << 8 | b;
        }
        SDL_UpdateTexture(t, nullptr, px, w * 4);
        SDL_free(px);
        mask_tex.filled = 1;
    }
    SDL_Rect r = {pic.x, pic.y, w, pic.h};
    SDL_RenderCopy(renderer, t, nullptr, &r);
}

// Draws the dst part of the scene as a bulging grid. The triangle indices never change and are
// built once; the vertices follow the strength and the picture's place, so they are computed on
// each call.
static void draw_curved(SDL_Texture* scene, int sw, int sh, const SDL_Rect& scene_dst, const SDL_Rect& pic) {
    if (!mesh_ready) {
        int k = 0;
        for (int r = 0; r < MESH_ROWS - 1; r++) {
            for (int c = 0; c < MESH_COLS - 1; c++) {
                int a = MESH_COLS * r + c;
                int tri[6] = {a, a + 1, a + MESH_COLS, a + 1, a + MESH_COLS + 1, a + MESH_COLS};
                for (int v : tri) mesh_index[k++] = v;
            }
        }
        mesh_ready = 1;
    }
    double kk = 0.045 * factor();
    double cx = pic.x + pic.w / 2.0, cy = pic.y + pic.h / 2.0;
    for (int i = 0; i < MESH_ROWS; i++) {
        for (int j = 0; j < MESH_COLS; j++) {
            // 32 and 24 are MESH_COLS - 1 and MESH_ROWS - 1 and must change with them.
            double tx = j / 32.0, ty = i / 24.0;
            double u = 2 * tx - 1, v = 2 * ty - 1;
            // The scale is exactly 1 at the middle of each edge, so the curve still touches the
            // picture's sides. With kk = 0.045 the centre is magnified by 1.045 and the corners
            // are pulled in to 1.045 / 1.09, about 0.959.
            double s = (1 + kk) / ((u * u + v * v) * kk + 1);
            SDL_Vertex& vx = mesh[i * MESH_COLS + j];
            vx.position.x = (float)(cx + u * s * pic.w / 2);
            vx.position.y = (float)(cy + v * s * pic.h / 2);
            vx.color = SDL_Color{255, 255, 255, 255};
            vx.tex_coord.x = (float)((tx * scene_dst.w + scene_dst.x) / sw);
            vx.tex_coord.y = (float)((ty * scene_dst.h + scene_dst.y) / sh);
        }
    }
    SDL_RenderGeometry(renderer, scene, mesh, MESH_ROWS * MESH_COLS, mesh_index,
                       (int)(sizeof mesh_index / sizeof mesh_index[0]));
}

// Draws one frame without presenting it. The picture goes to the window directly, or, with a
// shader or a chosen render size, first into a scene texture that is then scaled or curved onto
// the window. The preview takes neither the scene nor a shader.
void draw_game_ex(int preview) {
    if (!renderer) return;
    int W = 0, H = 0;
    SDL_GetRendererOutputSize(renderer, &W, &H);
    // The preview behind the menu is drawn sharp, whatever the filter chosen.
    int filter = preview ? 2 : cfg.filter;
    SDL_Rect src, dst;
    int LW = W, LH = H;
    int use_scene = 0;
    if (preview) {
        layout_set_output(0, H);
        source_rect(&src);
        double r = aspect_ratio(src.h);
        // The preview covers the whole output and lets the excess hang over. For 1000x800 and a
        // ratio of 1.6, hh is 625, too low, so the picture becomes 1280x800 at x = -140.
        int hh = (int)(W / r + 0.5);
        if (hh < H) {
            dst.h = H;
            dst.w = (int)(H * r + 0.5);
            dst.x = (W - dst.w) / 2;
            dst.y = 0;
        } else {
            dst.w = W;
            dst.h = hh;
            dst.x = 0;
            dst.y = (H - hh) / 2;
        }
    } else {
        int render_size = cfg.display_mode == 1 && cfg.res_w > 0;
        if (render_size) {
            LW = cfg.res_w;
            LH = cfg.res_h;
            clamp_render_size(&LW, &LH);
        }
        layout_set_output(LW, LH);
        source_rect(&src);
        dest_rect(LW, LH, src.w, src.h, &dst);
        use_scene = cfg.shader != 0 || render_size;
    }
    SDL_Rect area = {0, 0, LW, LH}, clip;
    if (!SDL_IntersectRect(&dst, &area, &clip)) clip = dst;

    // Comes before the textures are made, because it sets the frame_w and frame_h they are sized
    // by.
    frame_to_rgb(&src);
    SDL_ScaleMode gscale = filter == 1 ? SDL_ScaleModeLinear : SDL_ScaleModeNearest;
    SDL_Texture* gt = ensure(game_tex, filter, frame_w, frame_h, SDL_TEXTUREACCESS_STREAMING, frame_w, frame_h,
                             gscale, SDL_BLENDMODE_NONE);
    if (!gt) return;
    SDL_SetTextureScaleMode(gt, gscale);
    SDL_Texture* st = nullptr;
    if (filter == 2) {
        // The sharp filter enlarges by a whole factor with hard pixels, then fits the result
        // smoothly. The factor rounds up: 240 lines shown at 1000 give 5. The cap of 8 bounds the
        // texture's size.
        int k = src.h > 0 ? (dst.h + src.h - 1) / src.h : 1;
        k = std::clamp(k, 1, 8);
        st = ensure(sharp_tex, k, frame_w, frame_h, SDL_TEXTUREACCESS_TARGET, k * frame_w, k * frame_h,
                    SDL_ScaleModeLinear, SDL_BLENDMODE_NONE);
    }
    SDL_UpdateTexture(gt, nullptr, frame_rgb, frame_w * 4);

    SDL_Texture* target = nullptr;
    if (use_scene) {
        target = ensure(scene_tex, LW, LH, 0, SDL_TEXTUREACCESS_TARGET, LW, LH, SDL_ScaleModeLinear,
                        SDL_BLENDMODE_NONE);
        // Without a scene texture the picture is drawn straight to the window, and the curve and
        // the mask, which belong to the last step, are left out.
        if (target && SDL_SetRenderTarget(renderer, target) != 0) target = nullptr;
    }
    SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_BLEND);
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);

    SDL_SetTextureBlendMode(gt, SDL_BLENDMODE_NONE);
    if (st) {
        SDL_SetRenderTarget(renderer, st);
        SDL_RenderCopy(renderer, gt, nullptr, nullptr);
        SDL_SetRenderTarget(renderer, target);
        SDL_RenderCopy(renderer, st, nullptr, &dst);
    } else {
        SDL_RenderCopy(renderer, gt, nullptr, &dst);
    }

    int shader = preview ? 0 : cfg.shader;
    // The glow goes on first: it adds light, and over the scanlines it would brighten their dark
    // rows.
    if (shader == 2 || shader == 3 || shader == 4) draw_glow(dst, target, filter);
    if (shader >= 1 && shader <= 3) draw_scanlines(dst);
    if (shader == 3) draw_vignette(clip);

    last_picture = dst;
    if (target) {
        SDL_SetRenderTarget(renderer, nullptr);
        SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
        SDL_RenderClear(renderer);
        SDL_Rect out = {0, 0, W, H};
        double sx = 1, sy = 1;
        if (LW != W || LH != H) {
            // Fits the scene whole into the window, centred. A 1280x720 scene on 1920x1200 gets hh
            // = 1080, so it lies at y = 60 and both scales are 1.5.
            int hh = (int)(W * (double)LH / LW + 0.5);
            if (hh > H) {
                out.h = H;
                out.w = (int)(H * (double)LW / LH + 0.5);
                out.x = (W - out.w) / 2;
            } else {
                out.h = hh;
                out.y = (H - hh) / 2;
            }
            sx = (double)out.w / LW;
            sy = (double)out.h / LH;
        }
        SDL_Rect pic = {out.x + (int)(dst.x * sx + 0.5), out.y + (int)(dst.y * sy + 0.5), (int)(dst.w * sx + 0.5),
                        (int)(dst.h * sy + 0.5)};
        if (shader == 3) draw_curved(target, LW, LH, dst, pic);
        else SDL_RenderCopy(renderer, target, nullptr, &out);
        // The mask is applied after the scaling, in window pixels, so its stripes are neither
        // blurred nor bent.
        if (shader == 2 || shader == 3) draw_mask(pic);
        last_picture = pic;
    }
}
