// The world's sky: ground, horizon and top colours blended by height, a sun
// or moon disc, stars that come out with `night` and a warm band along the
// horizon toward the sun with `golden`.
#pragma sky

uniform vec4 top_color;
uniform vec4 horizon_color;
uniform vec4 ground_color;
uniform float night;
uniform float golden;

float star_hash(vec3 p) {
    p = fract(p * vec3(443.897, 441.423, 437.195));
    p += dot(p, p.yzx + 19.19);
    return fract((p.x + p.y) * p.z);
}

void fragment(inout Surface s) {
    vec3 d = normalize(s.view_dir);
    float up = d.y;
    vec3 sky;
    if (up >= 0.0) {
        sky = mix(horizon_color.rgb, top_color.rgb, pow(clamp(up, 0.0, 1.0), 0.55));
    } else {
        sky = mix(horizon_color.rgb, ground_color.rgb, clamp(-up * 6.0, 0.0, 1.0));
    }
    vec3 glow = vec3(0.0);
    if (u_sun_on != 0) {
        vec3 sun = normalize(u_sun_dir);
        float c = max(dot(d, sun), 0.0);
        // Golden hour: the horizon warms toward the sun.
        float band = pow(c, 4.0) * (1.0 - clamp(abs(up) * 3.0, 0.0, 1.0));
        sky = mix(sky, vec3(1.0, 0.62, 0.36), clamp(golden * band, 0.0, 1.0));
        // A sun disc by day, a paler, smaller moon by night.
        float size = mix(0.9995, 0.9998, night);
        float disc = smoothstep(size - 0.0004, size, c);
        vec3 tint = mix(vec3(1.0, 0.95, 0.85) * 6.0, vec3(0.8, 0.85, 1.0) * 1.2, night);
        glow += disc * tint * step(0.0, up + 0.02);
        glow += pow(c, 64.0) * 0.25 * (1.0 - night) * horizon_color.rgb;
    }
    if (night > 0.0 && up > 0.0) {
        // Few cells hold a star, each a soft round point somewhere inside its cell, and
        // each its own brightness: no grid shows.
        vec3 q = d * 60.0;
        vec3 cell = floor(q);
        float h = star_hash(cell);
        if (h > 0.97) {
            vec3 centre = cell + 0.2 + 0.6 * vec3(star_hash(cell + 17.0), star_hash(cell + 31.0), star_hash(cell + 53.0));
            float r = length(q - centre);
            float star = (1.0 - smoothstep(0.05, 0.22, r)) * smoothstep(0.0, 0.25, up);
            glow += vec3(star * night * mix(1.0, 3.0, star_hash(cell + 71.0)));
        }
    }
    s.albedo = sky;
    s.emission = glow;
    s.alpha = 1.0;
}
