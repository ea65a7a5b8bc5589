// The least an SDL2 program can do to show one 640x350 frame, as the yardstick
// for vormix1's start-up time and memory (scripts/startup.sh): a window of the
// size given, one page of EGA blue stretched to 4:3 into it, then it waits for
// a key or the close button (at most 20 s) and ends.
// Usage: bare_window WIDTH HEIGHT [surface|renderer]
//   surface   the window's own surface, drawn by the processor (vormix1's way)
//   renderer  SDL's accelerated renderer and a streaming texture
#include <SDL.h>

#include <cstdlib>
#include <cstring>

// The 4:3 picture letterboxed in the window.
static SDL_Rect picture(int w, int h)
{
    int pw = w, ph = w * 3 / 4;
    if (ph > h) {
        ph = h;
        pw = h * 4 / 3;
    }
    return {(w - pw) / 2, (h - ph) / 2, pw, ph};
}

static bool show_on_surface(SDL_Window* window, SDL_Surface* page)
{
    SDL_Surface* screen = SDL_GetWindowSurface(window);
    if (screen == nullptr) return false;
    SDL_Rect target = picture(screen->w, screen->h);
    SDL_FillRect(screen, nullptr, SDL_MapRGB(screen->format, 0, 0, 0));
    SDL_Surface* converted = SDL_ConvertSurface(page, screen->format, 0);
    if (converted == nullptr) return false;
    if (SDL_SoftStretchLinear(converted, nullptr, screen, &target) != 0) SDL_BlitScaled(converted, nullptr, screen, &target);
    SDL_FreeSurface(converted);
    return SDL_UpdateWindowSurface(window) == 0;
}

static SDL_Renderer* renderer; // the accelerated way, once made
static SDL_Texture* texture;   // the page on it

static bool show_with_renderer(SDL_Window* window, SDL_Surface* page)
{
    if (renderer == nullptr) {
        SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
        renderer = SDL_CreateRenderer(window, -1, 0);
        if (renderer == nullptr) return false;
        texture = SDL_CreateTextureFromSurface(renderer, page);
    }
    int w, h;
    SDL_GetRendererOutputSize(renderer, &w, &h);
    SDL_Rect target = picture(w, h);
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    SDL_RenderCopy(renderer, texture, nullptr, &target);
    SDL_RenderPresent(renderer);
    return true;
}

int main(int argc, char** argv)
{
    if (argc < 3) {
        SDL_Log("usage: bare_window WIDTH HEIGHT [surface|renderer]");
        return 2;
    }
    bool accelerated = argc > 3 && std::strcmp(argv[3], "renderer") == 0;
    if (!accelerated) SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return 1;
    SDL_Window* window = SDL_CreateWindow("bare_window", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                          std::atoi(argv[1]), std::atoi(argv[2]), SDL_WINDOW_RESIZABLE);
    SDL_Surface* page = SDL_CreateRGBSurfaceWithFormat(0, 640, 350, 32, SDL_PIXELFORMAT_XRGB8888);
    if (window == nullptr || page == nullptr) return 1;
    SDL_FillRect(page, nullptr, SDL_MapRGB(page->format, 0x00, 0x00, 0xAA));
    if (!(accelerated ? show_with_renderer(window, page) : show_on_surface(window, page))) return 1;
    for (Uint32 start = SDL_GetTicks(); SDL_GetTicks() - start < 20000;) {
        SDL_Event event;
        if (!SDL_WaitEventTimeout(&event, 100)) continue;
        if (event.type == SDL_KEYDOWN || event.type == SDL_QUIT) break;
        if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_EXPOSED)
            accelerated ? show_with_renderer(window, page) : show_on_surface(window, page);
    }
    SDL_Quit();
    return 0;
}
