// Procedural pictures of the demo interior: textures, sprites, overlay glyphs and the pictures of
// the shell (loading screen, preview, dialog, about box, icon). Every image is drawn from code
// (text and numerals with FreeType from fonts-dejavu) and is the same bytes on every run.
//
// Media names are given without folder: archive A holds "Textures\" + textureNames() and
// "Sprites\" + spriteNames(); archive B holds "Textures\" + glyphNames() (the sixteen
// tex_sym_*.tga and thumb.tga). makeTexture / makeSprite / makeGlyph return TGA bytes (24-bit,
// or 32-bit with alpha where noted), bottom row first; an unknown name gives no bytes.
//
// Texture guide (all tile seamlessly unless marked "whole": those map 0..1 once onto an object;
// sizes are as shipped, most drawn at twice the size and filtered down):
//   tex_default.tga          neutral grey with a fine grid (fallback)
//   tex_parquet_oak.tga      herringbone oak parquet, 512; repeat about every 160 units
//   tex_floor_boards.tga     worn pine floor boards, 256
//   tex_wood_oak.tga         light oak grain (furniture, frames), 256
//   tex_wood_walnut.tga      dark walnut grain (bookcases, desks), 256
//   tex_wood_mahogany.tga    red mahogany grain (clock case, chairs), 256
//   tex_wood_panel.tga       raised-panel wainscot, 256 (one tile = two panels across, full height)
//   tex_wood_coffer.tga      coffered wooden ceiling, 256 (one tile = one coffer)
//   tex_marble_white.tga     white veined marble, 256
//   tex_marble_checker.tga   black and white marble floor tiles, 512 (one tile = 2 x 2 tiles)
//   tex_marble_green.tga     dark green marble (fireplace, columns), 256
//   tex_stone_blocks.tga     sandstone ashlar wall, 256
//   tex_stone_flags.tga      grey flagstone floor, 256
//   tex_brick.tga            old red brick (fireplace inside, chimney), 256
//   tex_soot.tga             sooty firebox back wall, 256
//   tex_plaster_cream.tga    warm plaster wall, 256
//   tex_plaster_ceiling.tga  white ceiling plaster, 256
//   tex_wallpaper_damask.tga green and gold damask, 256
//   tex_wallpaper_stripe.tga burgundy regency stripes, 256
//   tex_wallpaper_floral.tga blue floral trellis, 256
//   tex_tiles_delft.tga      blue and white delft tiles, 256 (one tile = 2 x 2 tiles)
//   tex_carpet_persian.tga   whole: persian rug with border and medallion, 512
//   tex_carpet_runner.tga    red runner, border along u edges, repeats along v, 256
//   tex_leather_green.tga    tooled green leather (desk tops), 256
//   tex_velvet_red.tga       red velvet (curtains: two-sided; upholstery), 256
//   tex_fabric_shade.tga     warm parchment lamp-shade fabric (glow pass), 256
//   tex_books_a.tga, tex_books_b.tga, tex_books_c.tga
//                            whole across u: a shelf row of book spines with gilt titles,
//                            1024 x 512 (u = along the shelf, v = up the spines)
//   tex_brass.tga            polished brass, 256
//   tex_iron.tga             black wrought iron, 256
//   tex_gilt.tga             gilt frame moulding, 256
//   tex_star_chart.tga       whole: star chart with constellations and labels, 1024
//   tex_clock_dial.tga       whole: clock dial, roman numerals, maker's name; centre = (0.5, 0.5), 512
//   tex_globe.tga            whole: equirectangular map of an imagined world, 512 x 256
//   tex_map_old.tga          whole: parchment map with compass rose, 512
//   tex_manuscript.tga       whole: a page of handwriting, 512
//   tex_painting_landscape.tga  whole: oil landscape, 256
//   tex_painting_portrait.tga   whole: oil still life of flowers for a tall frame, 256
//   tex_painting_seascape.tga   whole: moonlit sea with a lighthouse, 256
//   tex_stained_glass.tga    whole: stained-glass window (glow pass), 256 x 512
//   sky_night.tga            the night sky as a cube map: six 1024 faces side by side (+X, -X,
//                            +Y, -Y, +Z, -Z of the world, row 0 at t = 0), hills and trees on
//                            the horizon, the moon at nightSkyMoonDirection(), stars as points
//   tex_planet_sun.tga, tex_planet_1.tga .. tex_planet_4.tga, tex_moon.tga
//                            equirectangular orrery bodies, 256 x 128
//   tex_env.tga              sphere map of a warm room (reflection pass), 256
//   tex_leaves.tga           32-bit: leaves with alpha (two-sided, alpha test), 256
//   tex_bark.tga             plant stem bark, 256
//   tex_terracotta.tga       plant pot, 256
//   tex_ad_shaft.tga         additive light-shaft gradient (bright centre, black edges), 256
//   tex_ad_cone.tga          additive lamp-cone gradient (bright top, black bottom), 256
//   tex_candle_wax.tga       ivory wax, 256
//
// Sprites (32-bit, white-hot colours with alpha; the particle pass tints and blends them):
//   spr_disc.tga soft disc, spr_flame.tga flame tongue, spr_flame2.tga narrow candle flame,
//   spr_smoke.tga smoke puff, spr_steam.tga steam wisp, spr_flare.tga flare with rays,
//   spr_spark.tga small hot spark, spr_dust.tga faint dust mote, spr_glow.tga wide halo,
//   spr_hearth.tga firelight that multiplies the scene behind it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace velmora::authoring::art {

const std::vector<std::string>& textureNames();
std::vector<std::uint8_t> makeTexture(const std::string& name);

// The direction from the house to the moon in sky_night.tga (world axes, Z up, unit length):
// where the moonbeams through the windows come from.
struct SkyDirection {
    float x = 0, y = 0, z = 1;
};
SkyDirection nightSkyMoonDirection();

const std::vector<std::string>& spriteNames();
std::vector<std::uint8_t> makeSprite(const std::string& name);

// "tex_sym_0.tga" .. "tex_sym_9.tga", "tex_sym_a.tga", "tex_sym_m.tga", "tex_sym_p.tga",
// "tex_sym_colon.tga", "tex_sym_point.tga", "tex_sym_space.tga" (64 x 64, 32-bit), "thumb.tga".
const std::vector<std::string>& glyphNames();
std::vector<std::uint8_t> makeGlyph(const std::string& name);

// Pictures kept as resources of the executable.
struct ResourcePicture {
    std::string type;      // "CustomData" or "Picture"
    int id = 0;
    std::string fileName;  // file the bake writes, e.g. "loading.jpg"
    std::vector<std::uint8_t> bytes;
};

// CustomData 156 "loading.jpg" (512 x 512 JPEG), 158 "corner_rd.tga" (256 x 128, 32-bit),
// 159 "corner_ld.tga", 160 "corner_ru.tga", 161 "corner_lu.tga" (1 x 1 white, alpha 0);
// Picture 154 "preview.png" (154 x 120), 2081 "dialog.png" (208 x 150), 701 "about.png" (70 x 70),
// 1 "icon.png" (64 x 64 RGBA application icon). All PNGs are 24-bit except the icon.
std::vector<ResourcePicture> makeResourcePictures();

}  // namespace velmora::authoring::art
