// Rain on the screen: beads that cling, swell and run down the glass with a
// thin wet trail behind them, two sizes over each other. "amount" (0 to 1)
// sets how many cells hold a drop and how strongly they show.
uniform float amount;

float hash(vec2 p) {
    return fract(sin(dot(p, vec2(127.1, 311.7))) * 43758.5453);
}

// One layer of drops in square cells of `cell` pixels; x = body, y = rim, z = trail.
vec3 drop_layer(vec2 px, float cell, float t, float seed) {
    vec2 g = px / cell;
    vec2 id = floor(g);
    vec2 f = fract(g) - 0.5;
    float h = hash(id + seed);
    // Fewer cells hold a drop in a drizzle.
    if (hash(id + seed + 17.3) > 0.15 + 0.5 * amount) return vec3(0.0);
    // Each bead rests a while, then slides down its cell, never past its edges.
    float phase = fract(t * (0.08 + 0.22 * h) + h * 5.0);
    float slide = smoothstep(0.35, 1.0, phase);
    vec2 c = vec2((hash(id + seed + 3.1) - 0.5) * 0.4, mix(-0.3, 0.3, slide));
    c.x += 0.04 * sin(phase * 18.0 + h * 6.0) * slide;
    float r = 0.08 + 0.08 * hash(id + seed + 9.7);
    float d = length((f - c) * vec2(1.0, 0.85));
    float body = smoothstep(r, r * 0.55, d);
    float rim = smoothstep(r * 1.05, r * 0.85, d) - smoothstep(r * 0.85, r * 0.6, d);
    // The wet trail above a sliding bead.
    float across = smoothstep(r * 0.45, 0.0, abs(f.x - c.x));
    float along = step(f.y, c.y) * smoothstep(-0.5, c.y, f.y) * slide;
    return vec3(body, rim, across * along);
}

void fragment(inout Surface s) {
    vec2 px = s.uv * u_viewport;
    vec3 big = drop_layer(px, 90.0, u_time, 0.0);
    vec3 small = drop_layer(px + vec2(37.0, 11.0), 46.0, u_time * 1.3, 41.0);
    float body = max(big.x, small.x * 0.8);
    float rim = max(big.y, small.y * 0.8);
    float trail = max(big.z, small.z) * 0.5;
    // Light through the bead, a darker rim where it bends the light away.
    vec3 light = vec3(0.82, 0.9, 1.0);
    vec3 col = mix(light, vec3(0.08, 0.1, 0.14), clamp(rim * 0.9, 0.0, 1.0));
    float a = clamp(body * 0.22 + rim * 0.45 + trail * 0.18, 0.0, 1.0);
    s.albedo = col;
    s.alpha = a * clamp(amount, 0.0, 1.0);
}
