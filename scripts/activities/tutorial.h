#pragma once
// The five steps that lead a new player through the core loop: a car, a shop,
// the police, the bank and a gun. Each step is judged against the counters as
// they stood when it began.
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "root/activity.h"

namespace vq {

class tutorial : public activity {
public:
    tutorial() : activity("Tutorial") {}

    struct Step {
        const char* text;
        const char* test;
    };
    static constexpr std::array<Step, 5> STEPS{{
        {"Roba un coche: acércate a uno aparcado y pulsa [F]", "coche"},
        {"Atraca una tienda: entra y mantén [E] en el anillo amarillo", "robo"},
        {"Despista a la policía: aléjate hasta que se apaguen las estrellas", "escape"},
        {"Ve a TU GUARIDA (verde) y guarda el dinero en el banco", "banco"},
        {"Compra un arma en la ARMERÍA EL GATILLO (gris)", "arma"},
    }};
    // "tuto" past the steps: finished, and skipped or never needed.
    static constexpr int64_t FINISHED = 5;
    static constexpr int64_t SKIPPED = 99;
    static constexpr int64_t PRIZE = 2000;  // into the bank at the end
    static constexpr double CHECKPOINT_DB = -4.0;
    static constexpr eng::Color GREEN{0.5f, 1.0f, 0.6f};

    // The counters as the step under way began (not saved).
    struct Base {
        int64_t coches = 0, robos = 0, escapes = 0, bank = 0;
    };
    Base base;

    // The step under way, 0..4, read inside the table (below 0 as 0); 5 or more when over.
    int64_t step() const;
    bool active() const override;
    std::string text() const override;
    std::optional<eng::Vec3> target() const override;
    // At most one step passes a frame.
    void tick(double delta) override;
    // Ends the tutorial for good (the settings row "Saltar el tutorial").
    virtual void skip();
    // Takes the counters the next test is judged against.
    void snapshot();
    // Whether the test of the step under way passes now.
    bool passes() const;

    void _ready() override;
};

}  // namespace vq
