// Grass blades: each copy in its own colour, darker at the root (v = 1) and
// lighter at the tip (v = 0), the tip bending in a light wind.
#pragma cull_disabled

void vertex(inout Vertex v) {
    float tip = 1.0 - clamp(v.uv.y, 0.0, 1.0);
    float phase = 0.0;
#if defined(VERTEX_STAGE) && defined(INSTANCED)
    phase = a_inst0.w * 0.37 + a_inst2.w * 0.29;
#endif
    float bend = sin(u_time * 2.1 + phase) * 0.06 * tip * tip;
    v.position.x += bend;
    v.position.z += 0.5 * bend;
}

void fragment(inout Surface s) {
    float tip = 1.0 - clamp(s.uv.y, 0.0, 1.0);
    s.albedo = s.color.rgb * mix(0.55, 1.1, tip);
    s.alpha = 1.0;
    s.roughness = 0.85;
    s.metallic = 0.0;
    s.specular = 0.3;
    s.color = vec4(1.0);
}
