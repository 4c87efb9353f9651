// Palm leaves: thin instanced prisms, each copy tinted by its own colour, a
// pale rib along the middle, and a slow sway that grows toward the leaf's tip.
#pragma cull_disabled

void vertex(inout Vertex v) {
    float reach = length(v.position.xz);
    float phase = 0.0;
#if defined(VERTEX_STAGE) && defined(INSTANCED)
    phase = a_inst0.w * 0.13 + a_inst2.w * 0.11;
#endif
    v.position.y += sin(u_time * 1.6 + phase) * 0.035 * reach;
}

void fragment(inout Surface s) {
    vec3 base = vec3(0.2, 0.42, 0.14) * s.color.rgb * 1.6;
    float rib = 1.0 - smoothstep(0.0, 0.06, abs(s.uv.x - 0.5));
    s.albedo = mix(base * mix(0.75, 1.05, s.uv.y), vec3(0.55, 0.58, 0.32), rib * 0.6);
#ifdef FRAGMENT_STAGE
    if (!gl_FrontFacing) s.albedo *= 0.8;
#endif
    s.alpha = 1.0;
    s.roughness = 0.7;
    s.metallic = 0.0;
    s.specular = 0.35;
}
